// SIGINT, SIGTERM and SIGHUP (the terminal closing) as a clean stop: the first one requests the
// stop (the run loop ends as on Escape, a recording is drained and summed up, status as after
// Escape); a second one, while the viewer finishes, ends the process at once with status 128 +
// the signal's number (130 for SIGINT, 129 for SIGHUP), without the summary: a recording's lists
// then still name only complete files (each is listed after it was written whole and renamed), and
// a temporary file may be left unlisted in a frame folder. A SIGHUP ignored when the viewer starts
// (nohup) stays ignored.
#pragma once

#include <signal.h>

#include "toolkit/stop_request.h"

namespace depthscope {

// Installed for its lifetime (one at a time in a process), with SA_RESTART so that the
// console's writes and the recorder's file calls carry on rather than fail with EINTR. The
// handler runs on whichever thread the signal lands on and only makes async-signal-safe
// calls: the stop request's atomic store, or _exit. `stop` is borrowed and must outlive this.
class StopSignals {
 public:
  explicit StopSignals(toolkit::StopRequest& stop);
  // Restores the dispositions found; a request already made stays made.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction previous_[3];  // SIGINT's, SIGTERM's and SIGHUP's dispositions before
};

}  // namespace depthscope
