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

// The clocks a capture time is read on (CaptureTime::clock).
// Microseconds since 1970-01-01 00:00 UTC: a recording's stamps, vcam's frames (when each was
// due), the time a frame was fetched.
inline constexpr uint32_t kClockWall = 1;
// Microseconds of the host's CLOCK_MONOTONIC (since boot): V4L2 buffers (most drivers).
inline constexpr uint32_t kClockMonotonic = 2;
// Microseconds of the camera's own clock, from an origin of its own (typically its start):
// OpenNI2's frame timestamps, the Kinect's. Comparable between the streams of one device only.
inline constexpr uint32_t kClockDevice = 3;

// When a frame was taken: a whole number of microseconds, so that a recording's six-decimal
// stamps come back exactly, on `clock`.
struct CaptureTime {
  int64_t microseconds;  // 0
  uint32_t clock;        // 8: kClockWall, kClockMonotonic or kClockDevice
  uint32_t reserved;     // 12: zero
};
static_assert(sizeof(CaptureTime) == 16);
static_assert(offsetof(CaptureTime, microseconds) == 0);
static_assert(offsetof(CaptureTime, clock) == 8);

// How a stream's pixels map to rays, and depth to colour (CamCalibration). x right, y down, z
// forward; a pixel's centre is at its integer coordinates, so (0, 0) is the first pixel's centre.
struct StreamCalibration {
  uint32_t width;            // 0: the profile size the pixel values below are in
  uint32_t height;           // 4
  float fx;                  // 8: focal lengths in pixels
  float fy;                  // 12
  float cx;                  // 16: principal point in pixels
  float cy;                  // 20
  uint32_t distortionModel;  // 24: kDistortionNone or kDistortionBrownConrady (cam_labels.h)
  float distortion[5];       // 28: k1, k2, p1, p2, k3; zero without distortion
  float metresPerUnit;       // 48: depth: metres per sample value; 0 for colour
  float rotation[9];         // 52: depth stream to colour stream, row-major
  float translation[3];      // 88: metres, in the colour stream's axes
  uint32_t flags;            // 100: kCalibrationRegistered
  uint32_t source;           // 104: kCalibrationSource... (cam_labels.h)
  uint32_t reserved[5];      // 108: zero
};
static_assert(sizeof(StreamCalibration) == 128);
static_assert(offsetof(StreamCalibration, fx) == 8);
static_assert(offsetof(StreamCalibration, distortionModel) == 24);
static_assert(offsetof(StreamCalibration, distortion) == 28);
static_assert(offsetof(StreamCalibration, metresPerUnit) == 48);
static_assert(offsetof(StreamCalibration, rotation) == 52);
static_assert(offsetof(StreamCalibration, translation) == 88);
static_assert(offsetof(StreamCalibration, flags) == 100);
static_assert(offsetof(StreamCalibration, source) == 104);

}  // namespace depthscope
