// The stage chain: every pipeline stage derives from UtilPipelineStackable, which links it to
// the next stage and declares the seven chain operations through which every pipeline event
// travels, from the raw stage at the head to the last stage.
//
// Forwarding rules, kept by every stage:
//  - a stage performs its own step first and only then forwards to its next stage;
//  - it forwards the arguments it received, except that the submit operations pass index + 1
//    and StageLocateStreams passes the indices as advanced by the stage's own requests;
//  - it returns its next stage's result unchanged; a stage without a next stage returns the
//    chain-end value (true, kStatusNothingFurther, or nothing);
//  - a bool operation whose own step fails returns false at once and goes no further; nothing
//    that earlier stages did is undone;
//  - the operations without a result always reach every stage.
//
// Threads: every operation runs on the thread that drives the raw stage; nothing blocks and
// nothing is allocated except the request lists growing during StageLocateStreams.
// Arguments are borrowed for the call.
#pragma once

#include <cstdint>
#include <vector>

#include "depthscope/capture/capture_requests.h"
#include "depthscope/capture/util_capture.h"
#include "depthscope/runtime/cam_interfaces.h"
#include "depthscope/runtime/runtime_ref.h"

namespace depthscope {

class UtilPipelineStackable {
 public:
  // `next` is borrowed: a stage never destroys or releases its next stage.
  explicit UtilPipelineStackable(UtilPipelineStackable* next) : next(next) {}
  UtilPipelineStackable(const UtilPipelineStackable&) = delete;
  UtilPipelineStackable& operator=(const UtilPipelineStackable&) = delete;
  virtual ~UtilPipelineStackable() = default;

  // Creates the stage's analysis module from the session. Chain end: true.
  virtual bool StageCreateModules(CamSession* session);
  // The stream has ended; lets a module finish what it was given. Reaches every stage.
  virtual void StageEndOfStream();
  // Releases the stage's module; harmless when there is none. Reaches every stage.
  virtual void StageReleaseModules();
  // Applies the profile chosen during location to the module. Chain end: true.
  virtual bool StageConfigureModules(UtilCapture* capture);
  // A recursion over the chain: a stage with requirements places its request records at
  // imageIndex / audioIndex (replacing an entry there, appending at the end) and forwards with
  // the advanced indices; the last contributing stage calls capture->LocateStreams once with
  // everyone's records in chain order. Statuses: 0 or more located; kStatusNothingFurther
  // nobody contributed; kStatusLocateFailed location failed; other negatives passed back.
  virtual CamStatus StageLocateStreams(UtilCapture* capture, ImageRequestList& imageRequests,
                                       int32_t imageIndex, AudioRequestList& audioRequests,
                                       int32_t audioIndex);
  // Hands the frame's audio sample to the stage at sync point entry `index`. Chain end: true.
  virtual bool StageSubmitAudio(UtilCapture* capture, RuntimeRef<CamAudio>& audio,
                                RuntimeRefArray<CamScheduler::SyncPoint>& syncPoints,
                                int32_t index);
  // Hands the frame's images to the stage at sync point entry `index`. Chain end: true.
  virtual bool StageSubmitImages(UtilCapture* capture, RuntimeRefArray<CamImage>& images,
                                 RuntimeRefArray<CamScheduler::SyncPoint>& syncPoints,
                                 int32_t index);

  UtilPipelineStackable* GetNextStage() const { return next; }

 protected:
  // Puts `record` at `index` of `list`, replacing the entry there or appending when `index` is
  // the list's length, and advances `index`.
  template <typename Record>
  static void PlaceRequest(std::vector<Record*>& list, int32_t& index, Record* record) {
    const auto position = static_cast<size_t>(index);
    if (position < list.size()) {
      list[position] = record;
    } else {
      list.push_back(record);
    }
    ++index;
  }

  // The tail of StageLocateStreams for a stage that has placed its requests: forwards, and
  // when no later stage located (kStatusNothingFurther) locates itself. 0 on success,
  // kStatusLocateFailed when location fails, a later stage's status otherwise.
  CamStatus LocateAfterOwnRequests(UtilCapture* capture, ImageRequestList& imageRequests,
                                   int32_t imageIndex, AudioRequestList& audioRequests,
                                   int32_t audioIndex);

  // Not owned. Set by the constructor, or directly by an owner that links existing stages.
  UtilPipelineStackable* next;
};

}  // namespace depthscope
