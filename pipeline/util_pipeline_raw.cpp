#include "pipeline/util_pipeline_raw.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "runtime/session_bootstrap.h"

namespace depthscope {

namespace {

constexpr auto kDeviceLostPause = std::chrono::milliseconds(10);

}  // namespace

UtilPipelineRaw::UtilPipelineRaw(CamSession* givenSession, const char16_t* fileName, bool recording,
                                 int32_t stageCount, UtilPipelineStackable* next)
    : UtilPipelineStackable(next),
      session(givenSession),
      ownsSession(givenSession == nullptr),
      images(kImageSlots),
      syncPoints(2 * static_cast<size_t>(std::max(stageCount, 1))),
      imageActive(false),
      audioActive(false),
      state(FrameState::Idle),
      endOfStream(false),
      imageReadMoves(0),
      audioReadMoves(0),
      imageRequests{},
      audioRequest{},
      imageRequestCount(0) {
  // Its status is not needed: without a session there is no capture and Initialize fails.
  if (ownsSession) BootstrapSession(&session);
  if (session != nullptr) capture.reset(new UtilCaptureFile(session, fileName, recording));
}

UtilPipelineRaw::~UtilPipelineRaw() {
  Stop();
  capture.reset();
  if (ownsSession && session != nullptr) session->Release();
  session = nullptr;
}

CamStatus UtilPipelineRaw::StageLocateStreams(UtilCapture* locator, ImageRequestList& imageList,
                                              int32_t imageIndex, AudioRequestList& audioList,
                                              int32_t audioIndex) {
  const bool requestsImages = imageRequests.streams[0].format != 0;
  const bool requestsAudio = audioRequest.audioFormat != 0;
  if (!requestsImages && !requestsAudio) {
    return UtilPipelineStackable::StageLocateStreams(locator, imageList, imageIndex, audioList,
                                                     audioIndex);
  }
  if (requestsImages) PlaceRequest(imageList, imageIndex, &imageRequests);
  if (requestsAudio) PlaceRequest(audioList, audioIndex, &audioRequest);
  return LocateAfterOwnRequests(locator, imageList, imageIndex, audioList, audioIndex);
}

void UtilPipelineRaw::RequestImage(uint32_t format, uint32_t width, uint32_t height) {
  if (imageRequestCount >= kStreamRequestsPerSet) return;
  StreamRequest& request = imageRequests.streams[imageRequestCount];
  request.format = format;
  if (width != 0 && height != 0) {
    request.minWidth = request.maxWidth = width;
    request.minHeight = request.maxHeight = height;
  }
  ++imageRequestCount;
}

void UtilPipelineRaw::RequestAudio(uint32_t audioFormat, uint32_t sampleRate,
                                   uint32_t channelMask) {
  audioRequest = AudioRequestSet{};
  audioRequest.audioFormat = audioFormat;
  audioRequest.sampleRate = sampleRate;
  audioRequest.channelMask = channelMask;
}

void UtilPipelineRaw::OnDeviceRestored() {}

bool UtilPipelineRaw::OnDeviceLost() {
  std::this_thread::sleep_for(kDeviceLostPause);
  return true;
}

bool UtilPipelineRaw::OnFrameReady() {
  return true;
}

void UtilPipelineRaw::OnImageSample(CamImage*) {}

void UtilPipelineRaw::OnAudioSample(CamAudio*) {}

CamSession* UtilPipelineRaw::GetSession() {
  return session;
}

UtilCapture* UtilPipelineRaw::GetCapture() {
  return capture.get();
}

bool UtilPipelineRaw::FindImageSize(uint32_t format, uint32_t& width, uint32_t& height) {
  if (!imageActive) return false;
  if (capture->GetLocatedVideoStream(0, 0) == nullptr) return false;
  for (int32_t row = 0; capture->GetLocatedVideoStream(0, row) != nullptr; ++row) {
    for (int32_t column = 0;; ++column) {
      CamCapture::VideoStream* stream = capture->GetLocatedVideoStream(column, row);
      if (stream == nullptr) break;
      VideoProfile profile{};
      if (stream->QueryProfile(kCurrentProfile, &profile) < 0) return false;
      if (ImageTypeOf(profile.format) == ImageTypeOf(format)) {
        width = profile.width;
        height = profile.height;
        return true;
      }
    }
  }
  return false;
}

CamImage* UtilPipelineRaw::GetImage(uint32_t format) {
  return capture == nullptr ? nullptr : capture->FindImage(images.data(), format);
}

CamAudio* UtilPipelineRaw::GetAudio() {
  return audio.get();
}

bool UtilPipelineRaw::IsDeviceLost() {
  return state == FrameState::DeviceLost;
}

bool UtilPipelineRaw::IsAtEndOfStream() {
  return endOfStream;
}

bool UtilPipelineRaw::HoldsImageFrame() {
  return state == FrameState::ImageHeld;
}

bool UtilPipelineRaw::HoldsAudioFrame() {
  return state == FrameState::AudioHeld;
}

bool UtilPipelineRaw::Initialize() {
  state = FrameState::Idle;
  endOfStream = false;
  imageActive = audioActive = false;
  if (capture == nullptr) return false;
  if (!StageCreateModules(session)) return false;
  ImageRequestList imageList;
  AudioRequestList audioList;
  if (StageLocateStreams(capture.get(), imageList, 0, audioList, 0) < 0) return false;
  if (!StageConfigureModules(capture.get())) return false;
  imageActive = !imageList.empty();
  audioActive = !audioList.empty();
  return true;
}

void UtilPipelineRaw::StartReads(bool missingOnly) {
  const auto n = static_cast<size_t>(StageCount());
  // FinishFrame on a held frame is what starts a read; its result is not needed here, the
  // state tells what happened.
  if (imageActive && (!missingOnly || syncPoints[0] == nullptr)) {
    state = FrameState::ImageHeld;
    FinishFrame();
  }
  if (audioActive && state != FrameState::DeviceLost &&
      (!missingOnly || syncPoints[n] == nullptr)) {
    state = FrameState::AudioHeld;
    FinishFrame();
  }
}

bool UtilPipelineRaw::FetchFrame(bool wait) {
  if (!imageActive && !audioActive) return false;
  if (state == FrameState::Idle) {
    StartReads(false);
  } else if (state == FrameState::Reading) {
    // A read that failed to start left nothing in flight; without a new start every later
    // poll would find nothing to wait for.
    StartReads(true);
  }
  if (state == FrameState::DeviceLost) {
    StartReads(false);
    if (state == FrameState::DeviceLost) return true;
    OnDeviceRestored();
  }

  state = FrameState::Reading;
  const auto n = static_cast<size_t>(StageCount());
  CamScheduler::SyncPoint** table = syncPoints.data();
  CamScheduler::SyncPoint** audioHalf = table + n;
  if (!wait) {
    // A half is ready when every set entry in it is complete: the own read and the work of
    // every stage that placed a sync point there.
    if (audioHalf[0] != nullptr &&
        audioHalf[0]->WaitMany(static_cast<int32_t>(n), audioHalf, 0, 0, nullptr, kWaitPoll) !=
            kStatusNotComplete) {
      state = FrameState::AudioHeld;
    }
    if (state == FrameState::Reading) {
      if (table[0] != nullptr && table[0]->WaitMany(static_cast<int32_t>(n), table, 0, 0, nullptr,
                                                    kWaitPoll) != kStatusNotComplete) {
        state = FrameState::ImageHeld;
      }
      if (state == FrameState::Reading) return false;
    }
  } else {
    // With reads of both kinds in flight this waits for both and takes the audio frame
    // first, as polling does.
    if (CamScheduler::SyncPoint* first = syncPoints.FirstSet()) {
      first->WaitMany(static_cast<int32_t>(2 * n), table, 0, 0, nullptr, kWaitForever);
    }
    state = audioHalf[0] != nullptr ? FrameState::AudioHeld : FrameState::ImageHeld;
  }

  if (state == FrameState::ImageHeld && table[0] != nullptr) return TakeFinishedRead(0, true);
  if (state == FrameState::AudioHeld && audioHalf[0] != nullptr) return TakeFinishedRead(n, false);
  return true;
}

bool UtilPipelineRaw::TakeFinishedRead(size_t entry, bool image) {
  const CamStatus status = syncPoints[entry]->Wait(kWaitPoll);
  endOfStream = status == kStatusNothingFurther;
  // An end read before the playback position moved (a seek back after the end) is stale: the
  // stream has frames again.
  if (endOfStream && (image ? imageReadMoves : audioReadMoves) != capture->PositionMoves()) {
    FinishFrame();
    return false;
  }
  if (status == kStatusDeviceLost) {
    state = FrameState::DeviceLost;
    return OnDeviceLost();
  }
  if (status == kStatusNothingFurther) {
    StageEndOfStream();
    return false;
  }
  // Not finished after all (a half whose WaitMany failed rather than completed): the read is
  // still in flight and must not be dropped.
  if (status == kStatusNotComplete) return false;
  if (status < 0) {
    // A transient failure (a USB hiccup, a timeout): holding the frame would report it on
    // every later fetch, so it is dropped and the next read starts; the stream goes on.
    FinishFrame();
    return false;
  }
  if (image) {
    for (const StreamRequest& request : imageRequests.streams) {
      if (request.format == 0) break;
      if (CamImage* sample = GetImage(ImageTypeOf(request.format))) OnImageSample(sample);
    }
  } else {
    OnAudioSample(audio.get());
  }
  return true;
}

bool UtilPipelineRaw::FinishFrame() {
  if (!imageActive && !audioActive) return false;
  endOfStream = false;
  if (state == FrameState::ImageHeld) {
    syncPoints.Reset(0);
    images.ReleaseAll();
    imageReadMoves = capture->PositionMoves();
    const CamStatus status = capture->ReadStreamAsync(images.data(), syncPoints.data());
    if (status == kStatusDeviceLost) {
      state = FrameState::DeviceLost;
      return OnDeviceLost();
    }
    state = FrameState::Reading;
    if (status < 0) return false;
    return StageSubmitImages(capture.get(), images, syncPoints, 0);
  }
  if (state == FrameState::AudioHeld) {
    const int32_t n = StageCount();
    syncPoints.Reset(static_cast<size_t>(n));
    audioReadMoves = capture->PositionMoves();
    const CamStatus status = capture->ReadStreamAsync(audio.put(), syncPoints.data() + n);
    if (status == kStatusDeviceLost) {
      state = FrameState::DeviceLost;
      return OnDeviceLost();
    }
    state = FrameState::Reading;
    if (status < 0) return false;
    return StageSubmitAudio(capture.get(), audio, syncPoints, n);
  }
  return true;
}

void UtilPipelineRaw::Stop() {
  // All work in flight completes before anything it uses is released. A table without any
  // sync point waits for nothing. Reads in flight are dropped anyway, so a runtime that can
  // is first asked to complete them now rather than when their frames are due.
  if (CamScheduler::SyncPoint* first = syncPoints.FirstSet()) {
    if (capture != nullptr) capture->CutReadsShort();
    first->WaitMany(static_cast<int32_t>(syncPoints.size()), syncPoints.data(), 0, 0, nullptr,
                    kWaitForever);
  }
  syncPoints.ReleaseAll();
  images.ReleaseAll();
  audio.reset();
  StageReleaseModules();
  imageActive = audioActive = false;
  state = FrameState::Idle;
  endOfStream = false;
}

bool UtilPipelineRaw::RunFrameLoop() {
  const bool ok = Initialize();
  if (ok && FetchFrame(true)) {
    for (;;) {
      if (state != FrameState::DeviceLost && !OnFrameReady()) break;
      if (!FinishFrame()) break;
      if (!FetchFrame(true)) break;
    }
  }
  Stop();
  return ok;
}

}  // namespace depthscope
