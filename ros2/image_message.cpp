/*
 * Decides whether a ROS image message can be shown and converts its pixels to 16-bit millimetres
 * or packed RGB. CheckImage comes first: it maps the encoding name, proves that the claimed rows
 * fit the data and hands out the encoding. ConvertImage relies on that and tests nothing itself,
 * so an unchecked message could make it read past the buffer. Nothing here keeps state between
 * calls.
 */
#include "ros2/image_message.h"

#include <cmath>
#include <cstring>

#include "provider_kit/half_size.h"
#include "runtime/cam_labels.h"

namespace depthscope::ros2 {

namespace {

// 32FC1 metres to millimetres: anything that is not a distance we can hold is no reading.
uint16_t MetresToMillimetres(float metres) {
  const float millimetres = metres * 1000.0f;
  // The upper bound keeps the sum below under 65536, since a cast outside uint16_t's range is
  // undefined. 0.0126 m becomes 12.6, then 13.1, and is stored as 13; 0.0004 m ends as 0, no
  // reading.
  if (!(millimetres > 0.0f) || !(millimetres < 65535.5f)) return 0;  // NaN fails both
  // Half up, as lround for a positive value, without its call per pixel.
  return static_cast<uint16_t>(millimetres + 0.5f);
}

}  // namespace

const char* ImageFaultText(ImageFault fault) {
  switch (fault) {
    case ImageFault::kNone:
      return "no fault";
    case ImageFault::kEncoding:
      return "an encoding it does not take (depth 16UC1 or 32FC1, colour rgb8, bgr8, mono8 or "
             "mono16)";
    case ImageFault::kByteOrder:
      return "big-endian samples";
    case ImageFault::kEmpty:
      return "no pixels (a width or height of 0)";
    case ImageFault::kStep:
      return "a row step shorter than width x bytes per pixel";
    case ImageFault::kShortData:
      return "less data than height x step";
    case ImageFault::kSizeChanged:
      return "a size other than the stream's first message's";
  }
  return "an unknown fault";
}

// The name must match exactly and belong to the kind: "rgb8" on a depth topic is refused.
// `encoding` is left alone on false.
bool EncodingOf(ImageKind kind, std::string_view name, Encoding* encoding) {
  struct Name {
    ImageKind kind;
    std::string_view name;
    Encoding encoding;
  };
  static constexpr Name kNames[] = {
      {ImageKind::kDepth, "16UC1", Encoding::kDepth16},
      {ImageKind::kDepth, "32FC1", Encoding::kDepthMetres},
      {ImageKind::kColour, "rgb8", Encoding::kRgb8},
      {ImageKind::kColour, "bgr8", Encoding::kBgr8},
      {ImageKind::kColour, "mono8", Encoding::kMono8},
      {ImageKind::kColour, "mono16", Encoding::kMono16},
  };
  for (const Name& n : kNames) {
    if (n.kind == kind && n.name == name) {
      *encoding = n.encoding;
      return true;
    }
  }
  return false;
}

uint32_t BytesPerPixel(Encoding encoding) {
  switch (encoding) {
    case Encoding::kDepth16:
    case Encoding::kMono16:
      return 2;
    case Encoding::kDepthMetres:
      return 4;
    case Encoding::kRgb8:
    case Encoding::kBgr8:
      return 3;
    case Encoding::kMono8:
      return 1;
  }
  return 0;
}

// The encoding is settled first because the later tests need its bytes per pixel. A `width` and
// `height` of 0 skip the size comparison, and `encoding` is written only when no fault is found.
ImageFault CheckImage(ImageKind kind, const ImageView& image, uint32_t width, uint32_t height,
                      Encoding* encoding) {
  Encoding found{};
  if (!EncodingOf(kind, image.encoding, &found)) return ImageFault::kEncoding;
  const uint32_t bytes = BytesPerPixel(found);
  if (image.bigEndian && bytes > 1) return ImageFault::kByteOrder;
  if (image.width == 0 || image.height == 0) return ImageFault::kEmpty;
  // 64-bit: a claimed 65535 x 65535 of 4-byte samples must not wrap into a small number.
  if (static_cast<uint64_t>(image.step) < static_cast<uint64_t>(image.width) * bytes)
    return ImageFault::kStep;
  // The last row counts with its padding too: 480 rows of step 1920 need 921600 bytes.
  if (static_cast<uint64_t>(image.height) * image.step > image.size || image.data == nullptr)
    return ImageFault::kShortData;
  if ((width != 0 || height != 0) && (image.width != width || image.height != height))
    return ImageFault::kSizeChanged;
  *encoding = found;
  return ImageFault::kNone;
}

// `step` counts source pixels per delivered pixel, whereas image.step is the bytes of a source
// row. `width` and `height` are the delivered size, and times `step` they must stay within the
// image.
void ConvertImage(const ImageView& image, Encoding encoding, uint32_t width, uint32_t height,
                  uint32_t step, uint8_t* to, size_t toPitch) {
  // Already in the delivered format: the kit's copy or half (its vector kernel).
  if (encoding == Encoding::kDepth16 || encoding == Encoding::kRgb8) {
    kit::SampleFrame(encoding == Encoding::kDepth16 ? kFormatDepth : kFormatColorRgb24, image.data,
                     image.step, width, height, step, to, toPitch);
    return;
  }
  const uint32_t bytes = BytesPerPixel(encoding);
  for (uint32_t y = 0; y < height; ++y) {
    // With step 2, delivered row 10 comes from source row 20. Pixels between are dropped, not
    // averaged, so a depth of 0 never blends into its neighbours.
    const uint8_t* from = image.data + static_cast<size_t>(y) * step * image.step;
    uint8_t* row = to + y * toPitch;
    switch (encoding) {
      case Encoding::kDepth16:
      case Encoding::kRgb8:
        break;  // above
      case Encoding::kDepthMetres:
        for (uint32_t x = 0; x < width; ++x) {
          float metres;  // the message's bytes need not be aligned for a float
          std::memcpy(&metres, from + static_cast<size_t>(x) * step * bytes, sizeof metres);
          const uint16_t millimetres = MetresToMillimetres(metres);
          // Copied as bytes because the target row need not be aligned for a uint16_t either.
          std::memcpy(row + 2 * x, &millimetres, 2);
        }
        break;
      case Encoding::kBgr8:
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t* p = from + static_cast<size_t>(x) * step * 3;
          // Blue comes first in the source, so the outer two bytes change places.
          row[3 * x] = p[2];
          row[3 * x + 1] = p[1];
          row[3 * x + 2] = p[0];
        }
        break;
      case Encoding::kMono8:
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t grey = from[static_cast<size_t>(x) * step];
          // Equal red, green and blue give grey in the RGB format delivered.
          row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
        }
        break;
      case Encoding::kMono16:
        for (uint32_t x = 0; x < width; ++x) {
          // Keeps the high byte: 0x1234 is stored as 34 12 and gives 0x12. CheckImage refuses
          // big-endian messages of this encoding, so the high byte is the second one.
          const uint8_t grey = from[static_cast<size_t>(x) * step * 2 + 1];  // little-endian
          row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
        }
        break;
    }
  }
}

}  // namespace depthscope::ros2
