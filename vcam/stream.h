// A video stream of a vcam device: the faults that hit its reads, their pace, and the worker
// thread that renders the scene into them and completes them.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "provider_kit/provider_kit.h"
#include "vcam/sensor_controls.h"
#include "vcam/settings.h"

namespace depthscope::vcam {

using kit::Clock;

class VcamStream final : public kit::StreamBackend {
 public:
  // `controls` are its device's, read at each frame; `device`: the device's index in the
  // session, which picks the moment it shows (DeviceMoment, scene.h).
  VcamStream(StreamKind kind, std::shared_ptr<const Settings> settings,
             std::shared_ptr<const ControlValues> controls, int32_t device);

  // Starts the worker thread.
  void Start() override;
  // Reader's thread, never blocks for long. -202 while the device is lost; kStatusFailed for
  // an injected start failure. Otherwise queues the read, due one frame period after the
  // previous one (at once with VCAM_FPS=0).
  CamStatus BeginRead(kit::PendingRead& read) override;
  // Any thread, never blocks for long: completes the queued reads at once, cut short; the
  // one being rendered completes when its frame is done.
  bool CutReadsShort() override;
  // Completes the reads still queued at once and joins the worker.
  void Stop() override;

 private:
  bool Scheduled(FaultKind kind, uint32_t read) const;
  // The status a read completes with, deciding the faults that hit it; under mutex_.
  CamStatus CompletionStatus(uint32_t read, Clock::time_point now);
  // The worker thread: completes queued reads in order when they are due.
  void Work();
  // Worker thread: the scene, at this device's moment of `dueSeconds`, into the read's frame.
  void Render(const kit::PendingRead& read, double dueSeconds);
  // Worker thread: the infrared picture of that moment into the read's frame.
  void RenderInfrared(const kit::PendingRead& read, double seconds, bool still,
                      const FrameControls& controls);

  const std::shared_ptr<const Settings> settings_;
  const std::shared_ptr<const ControlValues> controls_;
  const int32_t device_;
  const std::vector<Fault> faults_;

  std::mutex mutex_;
  std::condition_variable queueChanged_;
  kit::ReadQueue queue_;  // guarded by mutex_, as is everything below
  bool stopping_ = false;
  uint32_t nextRead_ = 0;
  Clock::time_point lastDue_;
  bool ended_ = false;
  bool lost_ = false;
  LossUnit lossUnit_ = LossUnit::kReads;
  uint32_t lossReadsLeft_ = 0;
  Clock::time_point lossEnds_;

  // The worker's: a YUV frame is rendered as BGRA, then converted by the kit; an infrared
  // frame is shaded from the depth and BGRA frames of its moment.
  std::vector<uint8_t> bgraScratch_;
  std::vector<uint8_t> conversionScratch_;
  std::vector<uint16_t> depthScratch_;
  std::vector<uint8_t> greyScratch_;
  std::thread worker_;
};

}  // namespace depthscope::vcam
