// vcam's settings, read from environment variables when a session is created.
#pragma once

#include <functional>
#include <string>

#include "vcam/fault_schedule.h"

namespace depthscope::vcam {

struct Settings {
  double framesPerSecond = 30.0;  // VCAM_FPS; 0 = a frame as soon as it is asked for
  bool staticScene = false;       // VCAM_SCENE=static
  int devices = 1;                // VCAM_DEVICES
  bool trace = false;             // VCAM_TRACE=1
  FaultSchedule faults;           // VCAM_FAULTS
};

// Returns the value of an environment variable, or null when it is unset.
using EnvLookup = std::function<const char*(const char* name)>;

// Pure apart from `lookup`. A malformed value leaves that setting at its default and adds one
// line to *diagnostics saying what was expected.
Settings ParseSettings(const EnvLookup& lookup, std::string* diagnostics);

// ParseSettings over the process environment; diagnostics go to standard error, each distinct
// report once per process however many sessions read the environment. Any thread.
Settings ReadSettingsFromEnvironment();

}  // namespace depthscope::vcam
