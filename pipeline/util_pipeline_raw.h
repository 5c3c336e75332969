// The capture pipeline that an application drives: it records the wanted image streams,
// initialises the capture through the stage chain, and runs the frame cycle (fetch a frame,
// hand out its images, finish it and start the next read). It is the head of its stage chain
// and sends every event of its life to itself, so that every stage sees it in chain order.
//
// Ownership: the session when it was made here (ownsSession), the capture front end, the
// current frame's images and audio sample, and the sync points of the work in flight. Images
// and audio handed out are lent until the next FinishFrame, Stop or destruction.
//
// Threads: every operation must be called from one thread. The runtime completes reads on
// threads of its own and is observed only through sync points; nothing here is called back.
// Blocking points are named at their declarations; everything else returns at once.
//
// Failures come back as false or as a status; nothing is logged and nothing throws.
#pragma once

#include <cstdint>
#include <memory>

#include "depthscope/capture/capture_requests.h"
#include "depthscope/capture/util_capture_file.h"
#include "depthscope/pipeline/util_pipeline_stackable.h"
#include "depthscope/runtime/cam_interfaces.h"
#include "depthscope/runtime/runtime_ref.h"

namespace depthscope {

class UtilPipelineRaw : public UtilPipelineStackable {
 public:
  // The frame state. Values are fixed.
  enum class FrameState : int32_t {
    Idle = 0,        // initialised or stopped; no read in flight
    DeviceLost = 1,  // the last read start, or the last finished read, reported -202
    Reading = 2,     // reads in flight, no frame held
    AudioHeld = 3,   // an audio frame is current
    ImageHeld = 4,   // an image frame is current
  };

  // Number of image table entries, whatever the stage count.
  static constexpr int32_t kImageSlots = 4;

  // `session` is borrowed; when it is null the pipeline makes its own through the session
  // bootstrap (blocking: reads the configuration store and loads the core library) and
  // releases it on destruction. `fileName` (may be null: live camera) and `recording` go to
  // the capture front end. `stageCount` (positive) is the number of sync point entries per
  // kind, one per stage of the chain. `next` is the next stage, borrowed.
  UtilPipelineRaw(CamSession* session, const char16_t* fileName, bool recording, int32_t stageCount,
                  UtilPipelineStackable* next);
  // Blocks like Stop until all work in flight has completed, then releases everything it owns.
  ~UtilPipelineRaw() override;

  // Places the own request records, forwards, and locates when no later stage did: 0,
  // kStatusLocateFailed, or a later stage's status; without own requests, the next stage's
  // status (kStatusNothingFurther at the chain end).
  CamStatus StageLocateStreams(UtilCapture* capture, ImageRequestList& imageRequests,
                               int32_t imageIndex, AudioRequestList& audioRequests,
                               int32_t audioIndex) override;

  // Records one image stream request: `format`, and the size as both bounds when `width` and
  // `height` are both non-zero (otherwise any size). A fifth request is dropped silently.
  virtual void RequestImage(uint32_t format, uint32_t width, uint32_t height);
  // Records the audio request (made when `audioFormat` is not 0).
  virtual void RequestAudio(uint32_t audioFormat, uint32_t sampleRate, uint32_t channelMask);

  // Hooks with their defaults.
  // After a read could be started again while the device was lost. Does nothing.
  virtual void OnDeviceRestored();
  // A read start or a finished read reported kStatusDeviceLost; the result becomes the
  // result of the FetchFrame or FinishFrame that saw it. Blocking: the default pauses 10 ms
  // so that a loop polling a lost device does not spin, then returns true.
  virtual bool OnDeviceLost();
  // Once per fetched frame in RunFrameLoop; false ends the loop. Returns true.
  virtual bool OnFrameReady();
  // For each requested image type with an image in a newly fetched frame. Does nothing.
  virtual void OnImageSample(CamImage* image);
  // For a newly fetched audio frame. Does nothing.
  virtual void OnAudioSample(CamAudio* audio);

  // Accessors; none adds a reference.
  virtual CamSession* GetSession();
  virtual UtilCapture* GetCapture();
  // The size of the located stream of `format`'s image type. False when nothing is located,
  // no located stream has that type, or its current profile cannot be read.
  virtual bool FindImageSize(uint32_t format, uint32_t& width, uint32_t& height);
  // The current frame's image of `format`'s image type, or null. Lent until the frame ends.
  virtual CamImage* GetImage(uint32_t format);
  // The current frame's audio sample, or null. Lent until the frame ends.
  virtual CamAudio* GetAudio();
  virtual bool IsDeviceLost();
  // The frame held is its stream's end (its read finished with kStatusNothingFurther): no
  // frame follows until FinishFrame drops it and starts another read (after a playback seek,
  // say).
  virtual bool IsAtEndOfStream();
  virtual bool HoldsImageFrame();
  virtual bool HoldsAudioFrame();

  // Creates the chain's modules, locates the streams and configures the modules. False when
  // there is no capture front end, nothing was requested, location failed or a stage failed.
  // Starts no read. Blocking: location opens the device on the caller's thread.
  virtual bool Initialize();
  // Makes the next frame current. True when a frame is held (OnImageSample has run for it)
  // or the device is lost; false when nothing is active, the read is not complete yet, or the
  // read ended with a failure: kStatusNothingFurther keeps the frame held and sends
  // StageEndOfStream, unless the playback position moved since the read started (then, as
  // for any other failure, the frame is dropped and the next read starts). Starts a
  // read when none is in flight. Blocking: with `wait`, until the awaited reads complete,
  // without limit; when the device is lost, through OnDeviceLost.
  virtual bool FetchFrame(bool wait);
  // Drops the held frame and starts the next read. True when the read started and every
  // stage took the frame, or when no frame was held; false when nothing is active or the read
  // could not start; OnDeviceLost's result when the device is lost (blocking through it).
  virtual bool FinishFrame();
  // Blocking: asks the runtime to cut the reads in flight short (UtilCapture::CutReadsShort;
  // our runtimes complete them at once), waits without limit for all work in flight, then
  // drops everything of the frame and releases the chain's modules. Initialize may follow.
  virtual void Stop();
  // Initialize, then fetch and finish frames with waiting until a hook or a failure ends it;
  // then Stop. The result of Initialize. Blocking: for the whole loop.
  virtual bool RunFrameLoop();

  // For tests and diagnostics.
  FrameState GetState() const { return state; }
  const ImageRequestSet& GetImageRequests() const { return imageRequests; }
  int32_t GetImageRequestCount() const { return imageRequestCount; }
  const RuntimeRefArray<CamScheduler::SyncPoint>& GetSyncPoints() const { return syncPoints; }

 protected:
  CamSession* session;  // owned (released by the destructor) exactly when ownsSession
  bool ownsSession;
  std::unique_ptr<UtilCaptureFile, UtilCaptureRelease> capture;  // null without a session
  RuntimeRefArray<CamImage> images;  // the current frame's images, in location order
  RuntimeRef<CamAudio> audio;        // the current frame's audio sample
  // 2N entries: 0..N-1 image work, N..2N-1 audio work; entry k / N+k belongs to chain
  // position k, so entries 0 and N hold this stage's own reads.
  RuntimeRefArray<CamScheduler::SyncPoint> syncPoints;
  bool imageActive;  // the last Initialize found an image request set
  bool audioActive;  // the last Initialize found an audio request set
  FrameState state;
  bool endOfStream;  // the frame held is the end of its stream
  // The capture's PositionMoves when the image read and the audio read in flight started.
  uint64_t imageReadMoves;
  uint64_t audioReadMoves;
  ImageRequestSet imageRequests;
  AudioRequestSet audioRequest;
  int32_t imageRequestCount;

 private:
  int32_t StageCount() const { return static_cast<int32_t>(syncPoints.size() / 2); }
  // Starts the reads of the active kinds, as the first fetch after Initialize does. With
  // `missingOnly`, only the kinds that have no read in flight.
  void StartReads(bool missingOnly);
  // The status of a finished read in `entry`: the result of the fetch, or true when the frame
  // is good (then the frame's samples go to their hooks).
  bool TakeFinishedRead(size_t entry, bool image);
};

}  // namespace depthscope
