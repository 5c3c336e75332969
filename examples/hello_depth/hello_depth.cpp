// hello_depth [DIR]: the depth at the centre of each frame, as its raw sample and in metres,
// with the frame's time: from the camera until interrupted, or from the recording DIR to its
// end. One line a frame, flushed, so that a pipe sees each as it comes; failures go to
// standard error.
#include <cstdio>

#include <depthscope/camera/camera.h>
#include <depthscope/camera/camera_error.h>
#include <depthscope/camera/recording.h>

namespace {

void PrintCentres(depthscope::FrameSequence& frames) {
  for (const depthscope::Frame& frame : frames) {
    const depthscope::DepthView& depth = frame.Depth();
    const int x = depth.Width() / 2, y = depth.Height() / 2;
    std::printf("%u %.4f m at %.6f s\n", unsigned{depth.At(x, y)}, frame.MetresAt(x, y),
                frame.SecondsSinceEpoch());
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc > 2) {
    std::fputs("usage: hello_depth [DIR]\n", stderr);
    return 2;
  }
  if (argc == 2) {
    depthscope::Recording recording(argv[1]);
    PrintCentres(recording);
  } else {
    depthscope::Camera camera;
    PrintCentres(camera);
  }
  return 0;
} catch (const depthscope::CameraError& error) {
  std::fprintf(stderr, "hello_depth: %s\n", error.what());
  return 1;
}
