// OpenNI2 recordings (.oni), played by the OpenNI2 back end, which is loaded at run time so
// that nothing else links OpenNI2: the viewer runs without it when no recording is played.
//
// The back end is the dispatcher's `backends/10-openni2.so`, found from the folder of the
// running program: `../dispatch/backends/` as the build tree lays it out, else the back-end
// folder of an installation (`../lib/<multiarch>/depthscope/backends/` from `bin/`). It is
// loaded once (RTLD_LOCAL) and never unloaded.
//
// Runs on the caller's thread; blocking: loads the back end, initialises OpenNI2 (loading its
// drivers) and opens the file.
#pragma once

#include <optional>
#include <string>

#include "runtime/cam_interfaces.h"

namespace depthscope::playback {

// A capture module (one reference) playing the recording `path` once at its pace, or null
// with the reason in *problem: the back end cannot be loaded, or OpenNI2 cannot play the file.
CamCapture* CreateOniRecordingCapture(const std::string& path, std::string* problem);

enum class OniStreamsNeeded {
  kAny,             // a recording of one stream plays
  kDepthAndColour,  // both, as the viewer shows them side by side
};

// Why `path` cannot be played, or nothing when it can: the module is made, its streams looked
// at when `needed` asks for both, and released.
std::optional<std::string> OniRecordingProblem(const std::string& path, OniStreamsNeeded needed);

}  // namespace depthscope::playback
