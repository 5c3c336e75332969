// An image message as the ROS 2 topics carry it, checked and turned into the frames this back end
// delivers: depth as 16-bit millimetres (kFormatDepth), colour as RGB24 (kFormatColorRgb24, which
// the kit converts to BGRA at lock time). Pure functions over the message's fields: nothing here
// knows DDS, blocks, allocates or keeps state, so that a hostile message is caught the same way
// in the tests as on the wire.
//
// Encodings taken (sensor_msgs/image_encodings):
//   depth   16UC1 (millimetres, as they are); 32FC1 (metres: rounded to the millimetre; NaN,
//           infinities, 0 and below, and beyond 65535 mm give 0, no reading)
//   colour  rgb8 (as it is), bgr8 (red and blue swapped), mono8 (grey: R = G = B), mono16 (the
//           upper byte of each sample as grey)
// Multi-byte samples must be little-endian (is_bigendian 0), as every ROS 2 host is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace depthscope::ros2 {

enum class ImageKind { kDepth, kColour };

enum class Encoding { kDepth16, kDepthMetres, kRgb8, kBgr8, kMono8, kMono16 };

// The fields of an image message that say what its data holds.
struct ImageView {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t step = 0;  // bytes from one row to the next
  std::string_view encoding;
  bool bigEndian = false;
  const uint8_t* data = nullptr;
  size_t size = 0;  // bytes of data
};

// Why a message is dropped; each kind is reported once per stream (fault_report.h).
enum class ImageFault {
  kNone,
  kEncoding,     // an encoding the stream does not take
  kByteOrder,    // big-endian multi-byte samples
  kEmpty,        // no pixels (a side of 0)
  kStep,         // rows shorter than width x bytes per pixel
  kShortData,    // fewer bytes than height x step
  kSizeChanged,  // another size than the stream's first message
};
inline constexpr int kImageFaultKinds = 7;

// One line (no newline) that says what was wrong with a message dropped for `fault`.
const char* ImageFaultText(ImageFault fault);

// The encoding a stream of `kind` takes by that name, or false.
bool EncodingOf(ImageKind kind, std::string_view name, Encoding* encoding);

uint32_t BytesPerPixel(Encoding encoding);

// What is wrong with `image` for a stream of `kind`, or kNone with its encoding in `encoding`.
// `width` x `height` is the stream's size (its first message's); 0 x 0 takes any size.
ImageFault CheckImage(ImageKind kind, const ImageView& image, uint32_t width, uint32_t height,
                      Encoding* encoding);

// The delivered frame of a checked image: `width` x `height` pixels taken every `step` pixels
// and rows of `image` (1: as it is; 2: its half), into `to` (rows `toPitch` bytes apart) in the
// stream's format (depth: 16-bit millimetres; colour: RGB24).
void ConvertImage(const ImageView& image, Encoding encoding, uint32_t width, uint32_t height,
                  uint32_t step, uint8_t* to, size_t toPitch);

}  // namespace depthscope::ros2
