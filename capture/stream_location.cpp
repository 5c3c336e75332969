// The search over modules, devices and streams for profiles that serve the requests.
#include <algorithm>
#include <string_view>

#include "capture/trace_scope.h"
#include "capture/util_capture.h"

namespace depthscope {

namespace {

// Whether profile `p` can serve request `r`; 0 bounds are no bound. Depth must match the
// requested format exactly; colour formats are sorted out by PreferRequestedFormat.
bool Serves(const StreamRequest& r, const VideoProfile& p) {
  if (ImageTypeOf(r.format) == kImageTypeDepth && p.format != r.format) return false;
  if (r.minWidth != 0 && p.width < r.minWidth) return false;
  if (r.minHeight != 0 && p.height < r.minHeight) return false;
  if (r.maxWidth != 0 && p.width > r.maxWidth) return false;
  if (r.maxHeight != 0 && p.height > r.maxHeight) return false;
  return true;
}

// The device name, bounded by its record even when the runtime left no terminator.
std::u16string_view DeviceName(const DeviceInfo& info) {
  const char16_t* end = std::find(std::begin(info.name), std::end(info.name), u'\0');
  return {info.name, static_cast<size_t>(end - info.name)};
}

}  // namespace

CamStatus UtilCapture::LocateStreams(ImageRequestList& images, AudioRequestList& audio) {
  TraceScope scope(trace, u"UtilCapture::LocateStreams(video)");
  // A repeated search starts from nothing rather than mixing in the streams of the last one.
  ReleaseStreams();
  device.reset();
  captureModule.reset();
  deviceName.clear();

  if (images.empty() && audio.empty()) return kStatusNothingFurther;
  AudioRequestSet mergedAudio{};
  if (!MergeAudioRequests(audio, &mergedAudio)) return kStatusNothingFurther;
  // The runtime offers no way to enumerate audio profiles, so audio requests cannot be
  // matched and are refused before any device is opened.
  if (!audio.empty()) return kStatusNothingFurther;
  const int32_t needed = CountRequestedStreams(images);

  moduleTemplate.group = kModuleGroupCapture;
  moduleTemplate.subgroup =
      (images.empty() ? 0 : kSubgroupVideo) | (audio.empty() ? 0 : kSubgroupAudio);

  int32_t position = -1;  // of the device at hand among every module's devices
  for (int32_t m = 0;; ++m) {
    captureModule.reset();
    const CamStatus created = CreateCaptureModule(m, captureModule.put());
    if (created < 0) captureModule.reset();  // whatever a failing creation left is ours
    if (created == kStatusNothingFurther) return kStatusNothingFurther;
    if (created < 0 || !captureModule) continue;

    for (int32_t d = 0;; ++d) {
      DeviceInfo info{};
      if (captureModule->QueryDeviceInfo(d, &info) < 0) {
        captureModule.reset();
        break;
      }
      info.name[std::size(info.name) - 1] = u'\0';
      ++position;
      if (devicePosition >= 0 && position != devicePosition) continue;
      if (trace != nullptr) trace->TraceMessage(u"Locating stream(s) on device ", info.name);
      if (deviceNameFilter != nullptr && DeviceName(info).find(std::u16string_view(
                                             deviceNameFilter)) == std::u16string_view::npos) {
        continue;
      }
      device.reset();
      if (captureModule->CreateDevice(d, device.put()) < 0 || !device) {
        device.reset();
        continue;
      }
      const CamStatus status = LocateOnDevice(images, needed);
      if (status >= 0) {
        if (trace != nullptr) {
          trace->TraceMessage(u"Successfully located streams on device ", info.name);
        }
        WriteBackSizes(images);
        deviceName = DeviceName(info);
        return status;
      }
      ReleaseStreams();
      device.reset();
    }
  }
}

CamStatus UtilCapture::LocateOnDevice(ImageRequestList& images, int32_t needed) {
  ResetStreamTable(images);
  int32_t located = 0;
  CamStatus lastSet = kStatusSuccess;
  for (int32_t s = 0;; ++s) {
    StreamInfo info{};
    if (device->QueryStreamInfo(s, &info) < 0) return kStatusLocateFailed;

    if (info.interfaceId == kInterfaceVideoStream && located < needed) {
      void* created = nullptr;
      const CamStatus status = device->CreateStream(s, kInterfaceVideoStream, &created);
      RuntimeRef<CamCapture::VideoStream> stream(static_cast<CamCapture::VideoStream*>(created));
      if (status < 0 || !stream) return kStatusLocateFailed;

      ProfileList candidates;
      ListStreamProfiles(candidates, info.imageType, stream.get());
      const auto index = static_cast<int32_t>(videoStreams.size());
      const int32_t taken = AssignStreamToRequests(images, info, candidates, index);
      if (taken == 0) continue;  // nobody wants this stream: released here
      PreferRequestedFormat(images, candidates, index);
      if (candidates.empty()) return kStatusLocateFailed;
      lastSet = stream->SetProfile(&candidates.front());
      if (lastSet < 0) return kStatusLocateFailed;
      videoStreams.push_back(std::move(stream));
      located += taken;
    }
    // Audio streams are never wanted: LocateStreams refuses audio requests.

    if (located >= needed) {
      return ApplyDeviceProperties(images) ? lastSet : kStatusLocateFailed;
    }
  }
}

void UtilCapture::WriteBackSizes(ImageRequestList& images) {
  for (size_t j = 0; j < images.size() && j < streamTable.size(); ++j) {
    for (int k = 0; k < kStreamRequestsPerSet; ++k) {
      const int32_t index = streamTable[j][static_cast<size_t>(k)];
      if (index < 0 || static_cast<size_t>(index) >= videoStreams.size()) break;
      VideoProfile current{};
      if (videoStreams[static_cast<size_t>(index)]->QueryProfile(kCurrentProfile, &current) < 0) {
        continue;
      }
      StreamRequest& r = images[j]->streams[k];
      r.minWidth = r.maxWidth = current.width;
      r.minHeight = r.maxHeight = current.height;
    }
  }
}

CamStatus UtilCapture::LocateStreams(AudioRequestList& audio) {
  ImageRequestList noImages;
  return LocateStreams(noImages, audio);
}

CamStatus UtilCapture::LocateStreams(ImageRequestList& images) {
  AudioRequestList noAudio;
  return LocateStreams(images, noAudio);
}

CamStatus UtilCapture::LocateStreams(ImageRequestSet* images) {
  ImageRequestList list;
  if (images != nullptr) list.push_back(images);
  return LocateStreams(list);
}

CamStatus UtilCapture::LocateStreams(AudioRequestSet* audio) {
  AudioRequestList list;
  if (audio != nullptr) list.push_back(audio);
  return LocateStreams(list);
}

CamStatus UtilCapture::CreateCaptureModule(int32_t moduleIndex, CamCapture** out) {
  ModuleDescription desc{};
  if (session->QueryModuleDescription(&moduleTemplate, moduleIndex, &desc) < 0) {
    return kStatusNothingFurther;
  }
  void* created = nullptr;
  const CamStatus status =
      session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture, &created);
  *out = static_cast<CamCapture*>(created);
  return status;
}

int32_t UtilCapture::AssignStreamToRequests(ImageRequestList& sets, const StreamInfo& info,
                                            ProfileList& candidates, int32_t streamIndex) {
  int32_t taken = 0;
  for (size_t j = 0; j < streamTable.size() && j < sets.size(); ++j) {
    for (int k = 0; k < kStreamRequestsPerSet; ++k) {
      int32_t& entry = streamTable[j][static_cast<size_t>(k)];
      if (entry >= 0) continue;
      const StreamRequest& r = sets[j]->streams[k];
      if (r.format == 0) break;
      if (info.imageType != ImageTypeOf(r.format)) continue;
      // Narrowed on a copy: a request the stream cannot serve must not empty the candidates
      // of the requests after it. What is kept still serves every earlier taker.
      ProfileList kept;
      std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(kept),
                   [&r](const VideoProfile& p) { return Serves(r, p); });
      if (kept.empty()) continue;
      candidates = std::move(kept);
      entry = streamIndex;
      ++taken;
    }
  }
  return taken;
}

void UtilCapture::ListStreamProfiles(ProfileList& candidates, uint32_t imageType,
                                     CamCapture::VideoStream* stream) {
  const auto filter = sizeFilter.find(imageType);
  const std::vector<ImageSize>* allowed =
      filter != sizeFilter.end() && !filter->second.empty() ? &filter->second : nullptr;
  const auto rate = frameRateFilter.find(imageType);
  const float wantedRate = rate != frameRateFilter.end() ? rate->second : 0.0f;
  // kCurrentProfile is not an enumeration index.
  for (uint32_t i = 0; i < kCurrentProfile; ++i) {
    VideoProfile profile{};
    if (stream->QueryProfile(i, &profile) < 0) break;
    if (allowed != nullptr &&
        std::none_of(allowed->begin(), allowed->end(), [&profile](const ImageSize& size) {
          return size.width == profile.width && size.height == profile.height;
        })) {
      continue;
    }
    if (wantedRate > 0.0f && profile.frameRate != wantedRate) continue;
    candidates.push_back(profile);
  }
}

bool UtilCapture::ApplyDeviceProperties(ImageRequestList& sets) {
  if (!device) return false;
  for (const auto& [label, value] : devicePropertyFilter) device->SetProperty(label, value);
  for (ImageRequestSet* set : sets) {
    for (DevicePropertyEntry& entry : set->properties) {
      if (entry.label == 0) break;
      // Modular negation: the most negative label stays itself instead of overflowing.
      const auto label =
          static_cast<int32_t>(entry.label < 0 ? -int64_t{entry.label} : int64_t{entry.label});
      if (device->QueryProperty(label, &entry.value) < 0 && entry.label > 0) return false;
    }
  }
  return true;
}

void UtilCapture::PreferRequestedFormat(ImageRequestList& sets, ProfileList& candidates,
                                        int32_t streamIndex) {
  // Colour and infrared come in variants; depth was matched exactly by Serves.
  if (candidates.empty()) return;
  const uint32_t type = ImageTypeOf(candidates.front().format);
  if (type != kImageTypeColor && type != kImageTypeIr) return;
  for (size_t j = 0; j < streamTable.size() && j < sets.size(); ++j) {
    for (int k = 0; k < kStreamRequestsPerSet; ++k) {
      if (streamTable[j][static_cast<size_t>(k)] != streamIndex) continue;
      const uint32_t wanted = sets[j]->streams[k].format;
      const auto exact =
          std::find_if(candidates.begin(), candidates.end(),
                       [wanted](const VideoProfile& p) { return p.format == wanted; });
      if (exact != candidates.end()) {
        candidates.front() = *exact;
        return;
      }
    }
  }
}

bool UtilCapture::MergeAudioRequests(AudioRequestList& sets, AudioRequestSet* merged) {
  AudioRequestSet result{};
  bool have = false;
  for (const AudioRequestSet* set : sets) {
    if (set == nullptr || set->audioFormat == 0) continue;
    if (!have) {
      result.audioFormat = set->audioFormat;
      result.sampleRate = set->sampleRate;
      result.channelMask = set->channelMask;
      have = true;
    } else if (set->audioFormat != result.audioFormat || set->sampleRate != result.sampleRate ||
               set->channelMask != result.channelMask) {
      return false;
    }
  }
  if (merged != nullptr) *merged = result;
  return true;
}

int32_t UtilCapture::CountRequestedStreams(ImageRequestList& sets) {
  int32_t count = 0;
  for (const ImageRequestSet* set : sets) {
    for (const StreamRequest& r : set->streams) {
      if (r.format == 0) break;
      ++count;
    }
  }
  return count;
}

void UtilCapture::ResetStreamTable(ImageRequestList& sets) {
  StreamTableRow unserved;
  unserved.fill(-1);
  streamTable.assign(sets.size(), unserved);
}

}  // namespace depthscope
