// A recorded RGB-D folder's depth frames as the PNGs hold them, decoded by the folder format's
// own reader (rgbd_files/), in list order: what playback must hand out sample for sample.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rgbd_files/png_io.h"
#include "rgbd_files/rgbd_folder.h"

namespace depthscope::cameratest {

struct RecordedDepth {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> samples;  // rows packed
  double stamp = 0;               // the list's seconds

  uint16_t At(uint32_t x, uint32_t y) const { return samples[size_t{y} * width + x]; }
};

inline std::vector<RecordedDepth> ReadRecordedDepth(const std::string& folder) {
  std::vector<rgbd::ListEntry> entries;
  EXPECT_TRUE(rgbd::ReadList(folder, rgbd::StreamKind::kDepth, &entries, stderr)) << folder;
  std::vector<RecordedDepth> frames;
  for (const rgbd::ListEntry& entry : entries) {
    const std::string path = rgbd::PathIn(folder, entry.file);
    rgbd::PngSize size;
    std::vector<uint8_t> pixels;
    std::string error;
    if (!rgbd::ReadPngHeader(path, rgbd::PngKind::kDepth16, &size, &error) ||
        !rgbd::DecodePng(path, rgbd::PngKind::kDepth16, size, &pixels, &error)) {
      ADD_FAILURE() << error;
      return frames;
    }
    RecordedDepth frame{size.width, size.height, std::vector<uint16_t>(pixels.size() / 2),
                        entry.stamp};
    std::memcpy(frame.samples.data(), pixels.data(), pixels.size());
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace depthscope::cameratest
