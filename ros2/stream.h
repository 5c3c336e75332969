// A stream of a camera published as ROS 2 topics: its image topic's reader, whose worker takes
// the images in the order they came (the topic keeps the last few, ros2_wire/ros2_qos.h), checks
// each (image_message.h: a bad one is dropped, its kind of fault told once) and fills the
// oldest read with it at the stream's size or its half, stamped with the header's time.
//
// Its publisher gone (no writer matched any more: it stopped, or its lease ran out) is the device
// lost: every read completes with kStatusDeviceLost (-202) until a publisher matches again, when
// the images flow again (restored). Each change is told on the diagnostics stream.
//
// Threads: the worker (named "ros2 depth" or "ros2 colour"), started by Start, waits on a
// DDS waitset woken by new images, by a change of matched publishers and by a guard condition
// the other hooks set; it completes the reads. BeginRead and CutReadsShort run on the reader's
// thread and never wait for the worker; Stop joins it.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dds/dds.h>

#include "provider_kit/provider_kit.h"
#include "ros2/camera_subscription.h"
#include "ros2/stream_diagnostics.h"

namespace depthscope::ros2 {

class Ros2Stream final : public kit::StreamBackend {
 public:
  // The `kind` stream of `camera`, whose profiles are `profiles` (profile 0 the first image's
  // size); its lines go to `diagnostics`.
  Ros2Stream(std::shared_ptr<CameraSubscription> camera, ImageKind kind,
             std::vector<kit::StreamProfile> profiles, std::FILE* diagnostics);
  ~Ros2Stream() override;

  void Start() override;
  CamStatus BeginRead(kit::PendingRead& read) override;
  // Queued reads complete at once, cut short; a frame being filled is delivered first, a read
  // the worker holds without an image completes cut short too.
  bool CutReadsShort() override;
  // The latest camera_info's calibration at profile `index`'s size.
  std::optional<StreamCalibration> ChangedCalibration(uint32_t index) const override;
  // Reads still queued complete with kStatusNothingFurther; joins the worker.
  void Stop() override;

 private:
  // The worker thread: serves the reads until the stream stops.
  void Work();
  // Worker thread, `lock` held: whether a publisher is matched, telling a change.
  void FollowPublisher();
  // Worker thread, no lock held: takes the oldest image; a good one fills `read` (true), a bad
  // one is told and dropped (false; `read` untouched). `taken` says whether there was one.
  bool TakeInto(const kit::PendingRead& read, bool* taken);

  const std::shared_ptr<CameraSubscription> camera_;
  const ImageKind kind_;
  const std::vector<kit::StreamProfile> profiles_;
  const dds_entity_t reader_;

  // The worker's waitset and what wakes it.
  dds_entity_t waitset_ = 0;
  dds_entity_t imagesCame_ = 0;  // read condition: an image is waiting; attached while reads are
  dds_entity_t wake_ = 0;        // guard condition: a read began, the stream stops or cuts short

  std::mutex mutex_;
  kit::ReadQueue queue_;           // guarded by mutex_
  bool closing_ = false;           // guarded by mutex_
  uint64_t cuts_ = 0;              // CutReadsShort calls; guarded by mutex_
  bool lost_ = false;              // the worker's own
  bool imagesAttached_ = false;    // the worker's own
  StreamDiagnostics diagnostics_;  // the worker's own

  std::thread worker_;  // last: starts after everything above is made
};

}  // namespace depthscope::ros2
