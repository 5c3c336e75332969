#include "tests/freenect/kinect_dump_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "rgbd_files/png_io.h"
#include "rgbd_files/rgbd_folder.h"

namespace depthscope::kinecttest {
namespace {

constexpr double kOffset = 3.3309495161;
constexpr double kSlope = 0.0030711016;
// The public sequences' depth units per millimetre.
constexpr double kSequenceUnitsPerMillimetre = 5.0;

// The raw value whose distance is nearest `mm`; 2047 for no reading.
uint16_t RawFor(double mm) {
  if (mm <= 0) return 2047;
  const double raw = std::round((kOffset - 1000.0 / mm) / kSlope);
  return static_cast<uint16_t>(std::clamp(raw, 0.0, 1070.0));
}

struct Item {
  double stamp;
  bool depth;
  std::string file;
};

}  // namespace

double FormulaMillimetres(uint16_t raw) {
  if (raw >= 2047) return 0;
  const double denominator = kOffset - kSlope * raw;
  return denominator > 0 ? 1000.0 / denominator : 0;
}

bool WriteDepthFile(const std::filesystem::path& path, const std::vector<uint16_t>& raw) {
  std::ofstream out(path, std::ios::binary);
  out << "P5 " << kWidth << ' ' << kHeight << " 65535\n";
  for (uint16_t value : raw) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
  }
  return static_cast<bool>(out);
}

bool WriteColourFile(const std::filesystem::path& path, const std::vector<uint8_t>& rgb) {
  std::ofstream out(path, std::ios::binary);
  out << "P6 " << kWidth << ' ' << kHeight << " 255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return static_cast<bool>(out);
}

bool WriteDumpFromSequence(const std::filesystem::path& sequence, const std::filesystem::path& dump,
                           size_t maxPairs, DumpFrames* frames, std::string* error) {
  std::vector<Item> items;
  for (rgbd::StreamKind kind : {rgbd::StreamKind::kDepth, rgbd::StreamKind::kColour}) {
    std::vector<rgbd::ListEntry> entries;
    if (!rgbd::ReadList(sequence.string(), kind, &entries, stderr)) {
      *error = "cannot read the lists of " + sequence.string();
      return false;
    }
    if (entries.size() > maxPairs) entries.resize(maxPairs);
    for (const rgbd::ListEntry& e : entries)
      items.push_back({e.stamp, kind == rgbd::StreamKind::kDepth, e.file});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.stamp < b.stamp; });
  std::filesystem::create_directories(dump);
  std::ofstream index(dump / "INDEX.txt");
  const double first = items.empty() ? 0 : items.front().stamp;
  for (const Item& item : items) {
    const int64_t tick = kFirstDeviceTick + std::llround((item.stamp - first) * 60e6);
    const auto stamp = static_cast<uint32_t>(tick);
    const std::string path = rgbd::PathIn(sequence.string(), item.file);
    const rgbd::PngKind kind = item.depth ? rgbd::PngKind::kDepth16 : rgbd::PngKind::kRgb8;
    std::vector<uint8_t> pixels;
    if (!rgbd::DecodePng(path, kind, {kWidth, kHeight}, &pixels, error)) return false;
    char name[64];
    std::snprintf(name, sizeof name, "%c-%.6f-%u.%s", item.depth ? 'd' : 'r', item.stamp, stamp,
                  item.depth ? "pgm" : "ppm");
    (item.depth ? frames->depthTicks : frames->colourTicks).push_back(tick);
    if (item.depth) {
      std::vector<uint16_t> raw(kWidth * kHeight);
      const auto* samples = reinterpret_cast<const uint16_t*>(pixels.data());
      for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = RawFor(samples[i] / kSequenceUnitsPerMillimetre);
      if (!WriteDepthFile(dump / name, raw)) {
        *error = "cannot write " + (dump / name).string();
        return false;
      }
      frames->depthRaw.push_back(std::move(raw));
    } else {
      std::vector<uint8_t> rgb(kWidth * kHeight * 3);
      for (size_t i = 0; i < kWidth * kHeight; ++i) {
        rgb[3 * i] = pixels[4 * i + 2];
        rgb[3 * i + 1] = pixels[4 * i + 1];
        rgb[3 * i + 2] = pixels[4 * i];
      }
      if (!WriteColourFile(dump / name, rgb)) {
        *error = "cannot write " + (dump / name).string();
        return false;
      }
      frames->colourRgb.push_back(std::move(rgb));
    }
    index << name << '\n';
    frames->files.emplace_back(name);
  }
  return static_cast<bool>(index.flush());
}

}  // namespace depthscope::kinecttest
