// The camera runtime's labels: image types, image format codes and device property labels.
// Each value of the binary interface is defined here and nowhere else; back ends, front ends
// and tools name it from here.
#pragma once

#include <cstdint>

namespace depthscope {

// Format codes: the upper 16 bits are the image type, the lower 16 bits a variant.
inline constexpr uint32_t kImageTypeMask = 0xFFFF0000u;
// Colour images; as a requested format, colour in whatever variant the stream has.
inline constexpr uint32_t kImageTypeColor = 0x10000u;
// Depth images.
inline constexpr uint32_t kImageTypeDepth = 0x20000u;
// Infrared images: a grey picture of the sensor's own infrared light, a type of its own so
// that a request for colour never lands on an infrared stream (nor one for infrared on
// colour); as a requested format, infrared in whatever variant the stream has.
inline constexpr uint32_t kImageTypeIr = 0x40000u;

constexpr uint32_t ImageTypeOf(uint32_t format) {
  return format & kImageTypeMask;
}

// As LockImageData's format: the image's own format, unconverted.
inline constexpr uint32_t kFormatOwn = 0;

// Colour, packed YUV 4:2:2: per pair of pixels the bytes Y0 U Y1 V (BT.601, limited range).
inline constexpr uint32_t kFormatColorYuy2 = 0x10001u;
// Colour, four bytes per pixel: blue in byte 0, green in byte 1, red in byte 2.
inline constexpr uint32_t kFormatColorBgra = 0x10002u;
// Colour, three bytes per pixel: red in byte 0, green in byte 1, blue in byte 2.
inline constexpr uint32_t kFormatColorRgb24 = 0x10003u;
// Depth, unsigned 16-bit samples in millimetres, 0 where there is no reading.
inline constexpr uint32_t kFormatDepth = 0x20000u;
// Infrared, one byte per pixel: 0 black, 255 the brightest.
inline constexpr uint32_t kFormatIrGrey8 = 0x40001u;
// Infrared, unsigned 16-bit samples (native byte order) over the whole range: 0 black, 65535
// the brightest. A sensor of fewer bits gives its value in the upper bits (10 bits shifted
// left by 6), so that every back end's grey means the same brightness.
inline constexpr uint32_t kFormatIrGrey16 = 0x40002u;

// Device property labels (CamDevice::QueryProperty / SetProperty); a device gives -102 for a
// label it does not have. The camera controls' labels are in runtime/camera_controls.h.
// Colour brightness, -100 to 100 (the virtual camera's).
inline constexpr int32_t kPropertyColorBrightness = 0x10001;
// Micrometres per depth unit; read only.
inline constexpr int32_t kPropertyDepthUnit = 0x20001;
// The depth value of no reading; read only.
inline constexpr int32_t kPropertyDepthNoReading = 0x20002;
// Depth registration: 1 asks the device to lay depth frames on the colour stream's pixel grid
// (its depth calibration then says kCalibrationRegistered), 0 its own grid. Set before the
// streams start; -102 from a device that cannot.
inline constexpr int32_t kPropertyDepthRegistration = 0x20003;
// Playback pause: 1 repeats the frame at the position, 0 moves on.
inline constexpr int32_t kPropertyPlaybackPause = 0x4000001;
// Playback position: the index of the frame the next read delivers.
inline constexpr int32_t kPropertyPlaybackFrameIndex = 0x4000002;
// Playback length (read only): the frames of the recording's depth list.
inline constexpr int32_t kPropertyPlaybackFrameCount = 0x4000003;
// Playback pace: 1 delivers each frame when it is due, 0 as soon as it is ready.
inline constexpr int32_t kPropertyPlaybackRealtime = 0x4000004;

// Lens distortion models (StreamCalibration::distortionModel).
inline constexpr uint32_t kDistortionNone = 0;
// Radial k1, k2, k3 and tangential p1, p2 (the model camera_info files call "plumb_bob").
inline constexpr uint32_t kDistortionBrownConrady = 1;

// StreamCalibration::flags: depth frames already lie on the colour stream's pixel grid.
inline constexpr uint32_t kCalibrationRegistered = 1;

// Where a stream's calibration comes from (StreamCalibration::source).
inline constexpr uint32_t kCalibrationSourceUnknown = 0;
inline constexpr uint32_t kCalibrationSourceExact = 1;           // the renderer's own pinhole
inline constexpr uint32_t kCalibrationSourceDevice = 2;          // the device's calibration data
inline constexpr uint32_t kCalibrationSourceFieldOfView = 3;     // the stream's fields of view
inline constexpr uint32_t kCalibrationSourceNominal = 4;         // published values of the model
inline constexpr uint32_t kCalibrationSourceRecording = 5;       // written into the recording
inline constexpr uint32_t kCalibrationSourceDatasetDefault = 6;  // the sequences' documented one
inline constexpr uint32_t kCalibrationSourceFile = 7;  // a calibration file, given by hand

}  // namespace depthscope
