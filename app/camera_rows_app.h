// Several cameras in one window (--device given more than once): a ViewerApp per camera, each
// drawn in a row of its own as the one-camera viewer draws the whole window, top to bottom in
// the order the devices were given.
//
// Each camera keeps its own frame source, pipelines and sessions, polled in turn and never
// waited for: a camera that stalls delivers nothing while the others go on, a lost one is lost
// and restored as with one camera (its pipelines pause 10 ms per poll meanwhile). Console
// lines start with the camera's device position and a tab. With a frame limit every camera
// writes exactly that many lines; the stop comes when the last of them has (a camera that
// could not be set up writes none and is not waited for).
//
// Rows: at the default sizes each row is the fixed 320x240 layout, 240 pixels down from the
// row above (RowsWindowHeight makes the window tall enough); at chosen sizes the surface's
// height is shared equally, each row laid out as the chosen-size layout lays out a window.
//
// Threads: as ViewerApp, everything on the thread that runs the window (or the loop without
// one).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/viewer_app.h"
#include "pipeline/frame_source.h"
#include "toolkit/stop_request.h"
#include "toolkit/window_app.h"

namespace depthscope {

class CameraRowsApp : public toolkit::WindowApp {
 public:
  // One camera per entry of `cameras`, each with its device position set
  // (SourceStreams::devicePosition). `console`, `diagnostics` and `stop` as ViewerApp's (all
  // borrowed, must outlive the object); the stop is also requested when every camera has had
  // its EndAfterDepthFrames count. Makes every camera's frame source (blocking as ViewerApp's
  // constructor).
  CameraRowsApp(std::FILE* console, std::FILE* diagnostics, toolkit::StopRequest* stop,
                const std::vector<SourceStreams>& cameras);
  // Destroys the cameras in reverse order, each blocking as ~ViewerApp.
  ~CameraRowsApp() override;

  // Sets every camera up (blocking: opens each device); one that fails says why on the
  // diagnostics and leaves its row empty, the others run. The title names every camera
  // set up.
  void Setup() override;
  // Every camera's Update in turn, but for those that have written their count.
  void Update() override;
  // The background, then each camera's pictures in its row.
  void Draw() override;
  // f full screen; h and v mirror every camera's pictures; every other key does nothing.
  void KeyPressed(int key) override;
  // Every camera's Exit.
  void Exit() override;

  // Each camera ends after `count` depth frames (0, the default: never).
  void EndAfterDepthFrames(uint64_t count) { depthFrameLimit = count; }

  // The window height that holds `cameras` rows at the default sizes, at least the viewer's
  // usual 600.
  static int32_t RowsWindowHeight(size_t cameras);

  size_t CameraCount() const { return cameras.size(); }
  // Camera `index` in the order given; index < CameraCount().
  ViewerApp& Camera(size_t index) { return *cameras[index]; }
  // Where camera `index`'s row lies on a surface of `width` x `height`.
  ViewerApp::Band RowBand(size_t index, int32_t width, int32_t height) const;

 private:
  // Whether camera `index` has written all the console lines it may.
  bool Done(size_t index) const;

  std::vector<std::unique_ptr<ViewerApp>> cameras;
  const bool defaultSizes;
  uint64_t depthFrameLimit = 0;
  toolkit::StopRequest* stop;  // borrowed; may be null
};

}  // namespace depthscope
