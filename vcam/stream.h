// A video stream of a vcam device: profiles, reads, and the worker thread that completes them.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/cam_interfaces.h"
#include "vcam/read.h"
#include "vcam/settings.h"

namespace depthscope::vcam {

class VcamStream final : public CamCapture::VideoStream {
 public:
  // Starts the stream's worker thread.
  VcamStream(StreamKind kind, std::shared_ptr<const Settings> settings,
             std::shared_ptr<CompletionSignal> signal);

  void* CastInterface(uint32_t id) override;
  // The last release completes the reads still queued at once and joins the worker.
  void Release() override;
  // -101; -3 past the end; kCurrentProfile gives the profile set last (the first by default).
  CamStatus QueryProfile(uint32_t index, VideoProfile* out) override;
  // -101; -102 unless width, height and format equal one of the stream's profiles.
  CamStatus SetProfile(const VideoProfile* profile) override;
  // Returns at once. -101 when a slot is null; -202 while the device is lost; kStatusFailed
  // for an injected start failure (the slots are then left as they were). Otherwise 0, a new
  // image and a new sync point, which the worker completes when the frame is due.
  CamStatus ReadStreamAsync(CamImage** image, CamScheduler::SyncPoint** syncPoint) override;

  RefCount refs;

 private:
  ~VcamStream();
  bool Scheduled(FaultKind kind, uint32_t read) const;
  // The status a read completes with, deciding the faults that hit it; under mutex_.
  CamStatus CompletionStatus(uint32_t read, Clock::time_point now);
  // The worker thread: completes queued reads in order when they are due.
  void Work();

  const StreamKind kind_;
  const std::shared_ptr<const Settings> settings_;
  const std::shared_ptr<CompletionSignal> signal_;
  const std::vector<Fault> faults_;
  const std::shared_ptr<FramePool> pool_;

  std::mutex mutex_;
  std::condition_variable queueChanged_;
  ReadRecord* queueHead_ = nullptr;  // guarded by mutex_, as is everything below
  ReadRecord* queueTail_ = nullptr;
  bool stopping_ = false;
  size_t profile_ = 0;
  uint32_t nextRead_ = 0;
  Clock::time_point lastDue_;
  bool ended_ = false;
  bool lost_ = false;
  LossUnit lossUnit_ = LossUnit::kReads;
  uint32_t lossReadsLeft_ = 0;
  Clock::time_point lossEnds_;

  std::thread worker_;  // last: starts when everything above is made
};

}  // namespace depthscope::vcam
