// Runs a WindowApp without a window: no display connection, no OpenGL call. The application's
// set-up and updates run as in Window::Run; Draw and KeyPressed are never called, and the
// frame settings (title, background, full screen) are kept but shown nowhere.
#pragma once

#include <memory>

#include "toolkit/stop_request.h"
#include "toolkit/window_app.h"

namespace depthscope::toolkit {

// Setup once, Update once, then Update once per 1/60 s tick until `stop` (borrowed for the
// run) is requested, then Exit, and the application is destroyed. Between updates the loop
// sleeps out the rest of the tick, so waiting for frames costs no core; a stop is seen within
// one tick of the update in hand. Blocking for the whole run; on the calling thread.
void RunWithoutWindow(std::unique_ptr<WindowApp> app, const StopRequest& stop);

}  // namespace depthscope::toolkit
