// Whether a path can be played back, checked before the viewer starts, so that a path that is
// no recording is refused at once instead of showing an empty window.
//
// Runs on the caller's thread and blocks on the file system (it decodes frames).
#pragma once

#include <optional>
#include <string>

namespace depthscope::playback {

// Why `folder` cannot be played back, or nothing when it can: it is a folder with rgb.txt or
// depth.txt (the RGB-D layout, capture/playback/rgbd_folder.h), or a libfreenect dump folder
// with INDEX.txt (capture/playback/kinect_dump.h), and a list names at least one frame that
// decodes whole. Reports nothing itself.
std::optional<std::string> PlaybackFolderProblem(const std::string& folder);

}  // namespace depthscope::playback
