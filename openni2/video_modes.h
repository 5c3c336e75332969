// OpenNI2's video modes as the kit's stream profiles, and OpenNI2's frames copied into the
// kit's frames.
#pragma once

#include <OniCTypes.h>

#include <cstdint>
#include <vector>

#include "provider_kit/stream_profile.h"

namespace depthscope::openni2 {

// The OpenNI2 mode a profile is read in, and whether the profile is that mode at half size
// (sample (x, y) is the mode's sample (2x, 2y), unfiltered).
struct ModeChoice {
  OniVideoMode mode{};
  bool halved = false;
};

// One stream's profiles and, at the same index, how each is read.
struct StreamModes {
  OniSensorType sensor = ONI_SENSOR_DEPTH;
  std::vector<kit::StreamProfile> profiles;
  std::vector<ModeChoice> modes;
};

// The runtime format of an OpenNI2 pixel format: 1 mm and 100 um depth as depth (0x20000,
// millimetres), RGB888 as RGB24, YUV422 and YUYV as YUY2, GRAY8 and GRAY16 as infrared grey;
// 0 for any other.
uint32_t RuntimeFormatOf(OniPixelFormat format);

// The profiles of `sensor`'s modes in the order OpenNI2 reports them, each mode it can
// deliver once (the first of modes that give the same profile, so 1 mm before 100 um when
// the device lists it first); with `halves`, each mode of even size is followed by itself at
// half size (a recording, which plays in its one mode). Empty when the sensor has no such mode.
StreamModes ModesOf(OniSensorType sensor, const OniVideoMode* modes, int count, bool halves);

// Copies `frame` into `out`, a frame of `profile` read as `choice`: 100 um depth in
// millimetres (rounded; 0 stays no reading, a reading never becomes 0), YUV422 (U Y0 V Y1)
// reordered to YUY2, every other sample of every other row when halved. False when the frame
// does not have the mode's size. GRAY16 samples are shifted left by `greyShift`, the bits the
// sensor lacks of 16 (GreyShiftFor). Allocates nothing.
bool CopyFrame(const OniFrame& frame, const ModeChoice& choice, const kit::StreamProfile& profile,
               uint8_t* out, uint32_t greyShift = 0);

// The shift that puts a sensor's GRAY16 samples of at most `maxValue` (its
// ONI_STREAM_PROPERTY_MAX_VALUE) in the upper bits of 16: 6 for 1023; 0 for a value that is
// not a positive one below 65535.
uint32_t GreyShiftFor(int maxValue);

}  // namespace depthscope::openni2
