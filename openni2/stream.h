// A video stream of an OpenNI2 device, read by a reader thread of ours.
//
// Each stream opens the device by its URI on its own, so that losing and finding the device
// again concerns the stream alone. Reads are queued by BeginRead and completed by the reader
// thread, which sets the OpenNI2 stream to the read's mode (stopping and starting it when the
// mode changes), waits for OpenNI2's next frame and copies it into the read's frame.
//
// Device lost: when OpenNI2 reports the device disconnected, the reads held complete with
// -202, the stream and the device handle are given up, and every read start is refused with
// -202 until OpenNI2 reports the device connected again and the reader thread has opened it
// and its stream; the next read start then goes through. A stream that cannot start (the
// device vanished while starting) is named on standard error once and counts as lost.
// Recordings play once at the recorded pace (speed 1, repeat off; never seeked): after the
// last frame, or when OpenNI2 reports the end of the file, reads complete with -3.
#pragma once

#include <OniCAPI.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "openni2/depth_registration.h"
#include "openni2/openni_runtime.h"
#include "openni2/video_modes.h"
#include "provider_kit/provider_kit.h"

namespace depthscope::openni2 {

struct DeviceAddress {
  std::string uri;         // what oniDeviceOpen takes: a device URI or a recording's path
  std::string name;        // for diagnostics
  bool recording = false;  // a file: played once at speed 1
  std::FILE* diagnostics;  // borrowed; outlives the process's use of the back end
};

class OpenNiStream final : public kit::StreamBackend {
 public:
  // Caller's thread (CreateStream); blocks while OpenNI2 opens the device and makes the
  // stream. A negative status when it cannot (-202 when the device is gone).
  // `registration` (null: none) is the device's depth registration, for a depth stream.
  static CamStatus Open(std::shared_ptr<OpenNiRuntime> runtime, DeviceAddress address,
                        StreamModes modes, std::shared_ptr<const DepthRegistration> registration,
                        std::unique_ptr<kit::StreamBackend>* out);
  ~OpenNiStream() override;

  // Starts the reader thread.
  void Start() override;
  // Reader's thread, never blocks for long: -202 while the device is lost; otherwise queues
  // the read (completed at once with -3 once the recording ended).
  CamStatus BeginRead(kit::PendingRead& read) override;
  // Completes the reads held with -3, joins the reader thread, then stops and destroys the
  // OpenNI2 stream and closes the device handle.
  void Stop() override;
  // While the registration is wanted: the colour camera's pinhole, registered.
  std::optional<StreamCalibration> ChangedCalibration(uint32_t index) const override;

 private:
  OpenNiStream(std::shared_ptr<OpenNiRuntime> runtime, DeviceAddress address, StreamModes modes,
               std::shared_ptr<const DepthRegistration> registration);

  // OpenNI2's threads: device events.
  static void OnConnected(const OniDeviceInfo* info, void* self);
  static void OnDisconnected(const OniDeviceInfo* info, void* self);
  static void OnStateChanged(const OniDeviceInfo* info, OniDeviceState state, void* self);

  // Reader thread (or the caller's in Open): opens the device and makes the stream; an
  // OpenNI2 status.
  OniStatus OpenHandles();
  // Reader thread: stops and destroys the stream, closes the device.
  void CloseHandles();
  // Reader thread: closes the device handle, if open.
  void CloseDevice();
  // Reader thread: runs the stream in mode `index`; false when it cannot start.
  bool RunMode(uint32_t index);
  // Reader thread, under mutex_: completes every read held with `status`, letting go of the
  // lock around each completion.
  void CompleteHeld(std::unique_lock<std::mutex>& lock, CamStatus status);
  // Reader thread, under mutex_: whether the loop has something to do (stop, complete or read
  // for a held read, give up or reopen a lost device).
  bool HasWork() const;
  // Reader thread, under mutex_: blocks until HasWork().
  void WaitForWork(std::unique_lock<std::mutex>& lock);
  // The reader thread.
  void Work();

  const std::shared_ptr<OpenNiRuntime> runtime_;  // initialised while the handles are used
  const DeviceAddress address_;
  const StreamModes modes_;
  const std::shared_ptr<const DepthRegistration> registration_;  // null: none

  // The reader thread's own (and Open's, before it starts).
  OniDeviceHandle device_ = nullptr;
  OniStreamHandle stream_ = nullptr;
  bool running_ = false;
  uint32_t runningMode_ = 0;
  int frameCount_ = 0;      // a recording's frames in this stream; 0 when unknown
  uint32_t greyShift_ = 0;  // an infrared sensor's GRAY16 samples to the upper bits
  bool startFailureTold_ = false;
  OniCallbackHandle callbacks_ = nullptr;

  std::mutex mutex_;
  std::condition_variable changed_;
  kit::ReadQueue queue_;  // guarded by mutex_, as is everything below
  bool stopping_ = false;
  bool lost_ = false;
  bool pluggedAgain_ = false;
  bool ended_ = false;
  bool playerAtEnd_ = false;  // OpenNI2's file player told the end of the file
  std::thread reader_;
};

}  // namespace depthscope::openni2
