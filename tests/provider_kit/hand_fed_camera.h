// A provider-kit back end whose frames the test hands in: one device, streams described as
// data, and reads that wait in a queue until the test completes them (from any thread). The
// smallest real back end, so that the kit's own objects are tested without vcam's faults and
// pace in the way.
#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "provider_kit/provider_kit.h"

namespace depthscope::kit::testing {

// What a hand-fed stream does with a read that begins.
struct HandFedStreamState {
  std::mutex mutex;
  ReadQueue queue;           // guarded by mutex
  CamStatus refuseWith = 0;  // negative: BeginRead refuses with it
  bool dropReads = false;    // BeginRead accepts but lets the read go unfilled
  bool cutsShort = false;    // CutReadsShort completes the queued reads; else the default
  int starts = 0;            // Start calls
  int stops = 0;             // Stop calls
};

class HandFedStream final : public StreamBackend {
 public:
  explicit HandFedStream(std::shared_ptr<HandFedStreamState> state) : state_(std::move(state)) {}
  void Start() override {
    std::lock_guard lock(state_->mutex);
    ++state_->starts;
  }
  CamStatus BeginRead(PendingRead& read) override {
    std::lock_guard lock(state_->mutex);
    if (state_->refuseWith < 0) return state_->refuseWith;
    if (state_->dropReads) return kStatusSuccess;
    state_->queue.PushBack(std::move(read));
    return kStatusSuccess;
  }
  bool CutReadsShort() override {
    ReadQueue cut;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->cutsShort) return StreamBackend::CutReadsShort();
      cut.TakeAll(state_->queue);
    }
    cut.CutShort();
    return true;
  }
  void Stop() override {
    std::lock_guard lock(state_->mutex);
    ++state_->stops;
    while (!state_->queue.Empty()) state_->queue.PopFront().Complete(kStatusNothingFurther);
  }

 private:
  const std::shared_ptr<HandFedStreamState> state_;
};

class HandFedDevice final : public DeviceBackend {
 public:
  HandFedDevice(std::vector<std::vector<StreamProfile>> streams,
                std::vector<std::shared_ptr<HandFedStreamState>> states,
                std::vector<Control> controls = {})
      : streams_(std::move(streams)), states_(std::move(states)), controls_(std::move(controls)) {}
  std::vector<std::vector<StreamProfile>> Streams() const override { return streams_; }
  std::vector<Control> Controls() const override { return controls_; }
  CamStatus OpenStream(size_t index, std::unique_ptr<StreamBackend>* out) override {
    *out = std::make_unique<HandFedStream>(states_[index]);
    return kStatusSuccess;
  }

 private:
  const std::vector<std::vector<StreamProfile>> streams_;
  const std::vector<std::shared_ptr<HandFedStreamState>> states_;
  const std::vector<Control> controls_;
};

// One device named "hand-fed camera"; stream i shares states[i] with the test.
class HandFedCamera final : public CaptureBackend {
 public:
  explicit HandFedCamera(std::vector<std::vector<StreamProfile>> streams) {
    for (size_t i = 0; i < streams.size(); ++i)
      states.push_back(std::make_shared<HandFedStreamState>());
    streams_ = std::move(streams);
  }
  int32_t DeviceCount() const override { return 1; }
  std::u16string DeviceName(int32_t) const override { return u"hand-fed camera"; }
  CamStatus OpenDevice(int32_t, std::shared_ptr<DeviceBackend>* out) override {
    *out = std::make_shared<HandFedDevice>(streams_, states, controls);
    return kStatusSuccess;
  }

  // Completes the oldest read of stream `stream`, its frame filled with `fill` when it
  // succeeds and taken at `taken` (null: no time handed in); false when no read is waiting.
  bool CompleteNext(size_t stream, CamStatus status, const std::vector<uint8_t>& fill = {},
                    const CaptureTime* taken = nullptr) {
    PendingRead read;
    {
      std::lock_guard lock(states[stream]->mutex);
      if (states[stream]->queue.Empty()) return false;
      read = states[stream]->queue.PopFront();
    }
    if (!fill.empty()) std::memcpy(read.Frame(), fill.data(), fill.size());
    if (taken != nullptr) read.SetCaptureTime(*taken);
    read.Complete(status);
    return true;
  }
  std::vector<std::shared_ptr<HandFedStreamState>> states;
  std::vector<Control> controls;  // the device's, as it is opened

 private:
  std::vector<std::vector<StreamProfile>> streams_;
};

}  // namespace depthscope::kit::testing
