// Status codes, interface ids and fixed arguments of the camera runtime's binary interface
// (image formats and property labels: runtime/cam_labels.h).
#pragma once

#include <cstdint>

namespace depthscope {

// Runtime status: 32-bit signed, negative is failure.
using CamStatus = int32_t;

inline constexpr CamStatus kStatusSuccess = 0;
// Generic failure of the bootstrap's own steps (store, loader, entry point).
inline constexpr CamStatus kStatusFailed = -1;
// Stream location found no device, stream or profile for the requests.
inline constexpr CamStatus kStatusLocateFailed = -2;
// Nothing further: no item at an index, the end of the stage chain, the end of a stream.
inline constexpr CamStatus kStatusNothingFurther = -3;
// A null argument where an address was required; also WaitMany over a list without points.
inline constexpr CamStatus kStatusNullArgument = -101;
// The operation is not offered by this object (a reserved slot, an unknown format).
inline constexpr CamStatus kStatusUnsupported = -102;
// A camera control was given a value it does not take (runtime/camera_controls.h); nothing
// changed.
inline constexpr CamStatus kStatusOutOfRange = -103;
// The device is gone (unplugged); reads fail until it returns.
inline constexpr CamStatus kStatusDeviceLost = -202;
// A zero-timeout wait found the work not yet complete.
inline constexpr CamStatus kStatusNotComplete = -303;
// The read was cut short because its reader is stopping (CamReadInterrupt); it has no frame.
inline constexpr CamStatus kStatusCutShort = -304;

// Interface ids for CastInterface, CreateModule and CreateStream.
inline constexpr uint32_t kInterfaceCapture = 0xD8971845u;
inline constexpr uint32_t kInterfaceVideoStream = 0x83A60463u;
inline constexpr uint32_t kInterfaceAudioStream = 0x8C951392u;
inline constexpr uint32_t kInterfaceTrace = 0x32534553u;
// Optional: a video stream that can cut its reads in flight short (CamReadInterrupt).
inline constexpr uint32_t kInterfaceReadInterrupt = 0x52494E54u;
// Optional: a video stream that tells its profiles' calibration (CamCalibration, "CALB").
inline constexpr uint32_t kInterfaceCalibration = 0x43414C42u;
// A session's optional opener of recordings (CamRecordingOpener, "RECD").
inline constexpr uint32_t kInterfaceRecordingOpener = 0x52454344u;
// Optional: when an image's frame was taken (CamCaptureTime, "TIME").
inline constexpr uint32_t kInterfaceCaptureTime = 0x54494D45u;
// Optional: the camera controls a device has (CamControls, "CTRL").
inline constexpr uint32_t kInterfaceControls = 0x4354524Cu;
// Optional: a capture module whose device list changes while it lives (CamDeviceChanges, "DEVG").
inline constexpr uint32_t kInterfaceDeviceChanges = 0x44455647u;

// Module groups and subgroup bits of ModuleDescription: capture modules, with video and audio.
inline constexpr uint32_t kModuleGroupCapture = 4;
inline constexpr uint32_t kSubgroupVideo = 2;
inline constexpr uint32_t kSubgroupAudio = 1;

// Arguments with a fixed meaning.
inline constexpr int32_t kAccessRead = 1;
// LockImageData's option: no runtime offers one.
inline constexpr int32_t kLockOptionNone = 0;
inline constexpr uint32_t kCurrentProfile = 0xFFFFFFFFu;
inline constexpr int32_t kWaitPoll = 0;
inline constexpr int32_t kWaitForever = -1;

}  // namespace depthscope
