// read_frames [N] [DIR]: reads N depth frames (default 10) from the camera, or from the RGB-D
// folder DIR, through the raw pipeline (the frame cycle the viewer runs), and prints each
// frame's centre sample (the raw depth, 0 = no reading) on a line of its own. Diagnostics go
// to standard error.
//
// The camera runtime is the core library registered in the configuration store
// ($DEPTHSCOPE_REGISTRY, ~/.config/depthscope/registry.reg, /etc/depthscope/registry.reg).
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <depthscope/pipeline/util_pipeline_raw.h>
#include <depthscope/runtime/bootstrap_diagnosis.h>
#include <depthscope/runtime/cam_labels.h>
#include <depthscope/runtime/cam_status.h>
#include <depthscope/runtime/utf.h>

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 10;
  std::optional<std::u16string> folder;
  if (argc > 2) folder = depthscope::Utf8ToUtf16(argv[2]);
  if (frames <= 0 || argc > 3 || (argc > 2 && !folder)) {
    std::fputs("usage: read_frames [N] [DIR]\n", stderr);
    return 2;
  }

  // Makes its own session through the configuration store; a recording when a folder is named.
  // The chain is the raw stage alone: one stage, nothing after it.
  depthscope::UtilPipelineRaw pipeline(nullptr, folder ? folder->c_str() : nullptr, false, 1,
                                       nullptr);
  if (pipeline.GetSession() == nullptr) {
    std::fprintf(stderr, "read_frames: %s\n", depthscope::DiagnoseBootstrap().message.c_str());
    return 1;
  }
  pipeline.RequestImage(depthscope::kImageTypeDepth, 320, 240);
  if (!pipeline.Initialize()) {
    std::fputs("read_frames: no device offers a 320x240 depth stream\n", stderr);
    return 1;
  }

  int read = 0;
  // Waits for each frame; false at the end of a recording.
  while (read < frames && pipeline.FetchFrame(true)) {
    // Null while the device is lost.
    if (depthscope::CamImage* depth = pipeline.GetImage(depthscope::kImageTypeDepth)) {
      depthscope::ImageInfo info{};
      depthscope::ImagePlanes planes{};
      // Depth is locked in its own format: 16-bit samples, rows `pitches[0]` bytes apart.
      if (depth->QueryImageInfo(&info) >= 0 &&
          depth->LockImageData(depthscope::kAccessRead, depthscope::kLockOptionNone,
                               depthscope::kFormatOwn, &planes) >= 0) {
        if (planes.planes[0] != nullptr) {
          const uint8_t* row = planes.planes[0] + size_t{info.height / 2} * planes.pitches[0];
          std::printf("%u\n", unsigned{reinterpret_cast<const uint16_t*>(row)[info.width / 2]});
          ++read;
        }
        depth->UnlockImageData(&planes);
      }
    }
    pipeline.FinishFrame();
  }
  return read > 0 ? 0 : 1;
}
