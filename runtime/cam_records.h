// Records that the camera runtime fills. Sizes and offsets are part of the binary
// interface and are pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace depthscope {

struct ModuleDescription {
  uint32_t group;         // 0: module group; a template group of 0 matches any
  uint32_t subgroup;      // 4: subgroup bits; a module matches when it has all of the template's
  uint32_t reserved0;     // 8
  uint32_t moduleId;      // 12
  uint8_t reserved1[32];  // 16
  char16_t name[256];     // 48: NUL-terminated
  uint8_t reserved2[48];  // 560
};
static_assert(sizeof(ModuleDescription) == 608);
static_assert(offsetof(ModuleDescription, group) == 0);
static_assert(offsetof(ModuleDescription, subgroup) == 4);
static_assert(offsetof(ModuleDescription, moduleId) == 12);
static_assert(offsetof(ModuleDescription, name) == 48);

struct DeviceInfo {
  char16_t name[256];     // 0: at most 255 units and a NUL
  uint8_t reserved[544];  // 512
};
static_assert(sizeof(DeviceInfo) == 1056);
static_assert(offsetof(DeviceInfo, name) == 0);

struct StreamInfo {
  uint32_t reserved0;    // 0
  uint32_t interfaceId;  // 4: kInterfaceVideoStream or kInterfaceAudioStream
  uint32_t imageType;    // 8: kImageTypeColor, kImageTypeDepth or kImageTypeIr (video)
  uint32_t reserved[5];  // 12
};
static_assert(sizeof(StreamInfo) == 32);
static_assert(offsetof(StreamInfo, interfaceId) == 4);
static_assert(offsetof(StreamInfo, imageType) == 8);

struct VideoProfile {
  uint32_t width;         // 0
  uint32_t height;        // 4
  uint32_t format;        // 8
  float frameRate;        // 12: frames per second; the runtime's own field
  uint32_t reserved[13];  // 16
};
static_assert(sizeof(VideoProfile) == 68);
static_assert(offsetof(VideoProfile, width) == 0);
static_assert(offsetof(VideoProfile, height) == 4);
static_assert(offsetof(VideoProfile, format) == 8);

struct ImageInfo {
  uint32_t width;
  uint32_t height;
  uint32_t format;
};
static_assert(sizeof(ImageInfo) == 12);

struct ImagePlanes {
  uint32_t format;       // 0
  uint32_t reserved[3];  // 4: zero
  int32_t pitches[4];    // 16: bytes per row of each plane
  uint8_t* planes[4];    // 32: first byte of each plane, null when absent
};
static_assert(sizeof(ImagePlanes) == 64);
static_assert(offsetof(ImagePlanes, format) == 0);
static_assert(offsetof(ImagePlanes, pitches) == 16);
static_assert(offsetof(ImagePlanes, planes) == 32);

}  // namespace depthscope
