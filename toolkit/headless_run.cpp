#include "toolkit/headless_run.h"

#include "toolkit/frame_pacer.h"

namespace depthscope::toolkit {

void RunWithoutWindow(std::unique_ptr<WindowApp> app, const StopRequest& stop) {
  if (app == nullptr) return;
  app->Setup();
  app->Update();
  FramePacer pacer(kFramePeriod);
  while (!stop.Requested()) {
    pacer.Wait();
    if (stop.Requested()) break;
    app->Update();
  }
  app->Exit();
  app.reset();
}

}  // namespace depthscope::toolkit
