// The records in which a pipeline states the streams it wants and in which stream location
// reports what it set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace depthscope {

// One requested stream. Words 1 to 4 are size bounds (0: no bound), word 5 the format code
// (0 ends a set's list of requests). Location writes the actual size into both bounds.
struct StreamRequest {
  uint32_t minWidth;      // word 1
  uint32_t minHeight;     // word 2
  uint32_t maxWidth;      // word 3
  uint32_t maxHeight;     // word 4
  uint32_t format;        // word 5
  uint32_t reserved[11];  // words 6 to 16: zero
};
static_assert(sizeof(StreamRequest) == 64);
static_assert(offsetof(StreamRequest, format) == 16);

// A device property to read while locating: a label (0 ends the list, negative marks the
// property optional) and the value that location fills in.
struct DevicePropertyEntry {
  int32_t label;
  float value;
};
static_assert(sizeof(DevicePropertyEntry) == 8);

inline constexpr int kStreamRequestsPerSet = 4;
inline constexpr int kDevicePropertiesPerSet = 120;

struct ImageRequestSet {
  StreamRequest streams[kStreamRequestsPerSet];             // 0
  DevicePropertyEntry properties[kDevicePropertiesPerSet];  // 256
  uint8_t reserved[64];                                     // 1216
};
static_assert(sizeof(ImageRequestSet) == 1280);
static_assert(offsetof(ImageRequestSet, properties) == 256);

// The audio counterpart: the request counts as made when `audioFormat` (word 2) is not 0.
struct AudioRequestSet {
  uint32_t reserved0;                                       // word 1
  uint32_t audioFormat;                                     // word 2
  uint32_t sampleRate;                                      // word 3
  uint32_t channelMask;                                     // word 4
  uint32_t reserved1[12];                                   // words 5 to 16
  DevicePropertyEntry properties[kDevicePropertiesPerSet];  // 64
  uint8_t reserved2[64];                                    // 1024
};
static_assert(sizeof(AudioRequestSet) == 1088);
static_assert(offsetof(AudioRequestSet, audioFormat) == 4);

// Ordered lists of request sets owned by the caller; location writes into the records.
using ImageRequestList = std::vector<ImageRequestSet*>;
using AudioRequestList = std::vector<AudioRequestSet*>;

// A width and height pair, as the size filter keeps them.
struct ImageSize {
  uint32_t width;
  uint32_t height;
};

}  // namespace depthscope
