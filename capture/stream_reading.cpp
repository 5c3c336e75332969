// Reading the located streams and finding the images a read produced.
#include "capture/trace_scope.h"
#include "capture/util_capture.h"

#include <algorithm>

namespace depthscope {

CamStatus UtilCapture::ReadStreamAsync(CamImage** images, CamScheduler::SyncPoint** syncPoint) {
  TraceScope scope(trace, u"UtilCapture::ReadStreamAsync(video)");
  // The one shape this system reads: forwarded as is, so the image lands in slot 0.
  if (streamTable.size() == 1 && videoStreams.size() == 1) {
    return videoStreams.front()->ReadStreamAsync(images, syncPoint);
  }
  // Joining several reads into one sync point needs a scheduler operation the runtime's
  // interface does not offer.
  return kStatusUnsupported;
}

CamStatus UtilCapture::ReadStreamAsync(CamAudio** audio, CamScheduler::SyncPoint** syncPoint) {
  if (!audioStream) return kStatusUnsupported;
  return audioStream->ReadStreamAsync(audio, syncPoint);
}

void UtilCapture::CutReadsShort() {
  for (const RuntimeRef<CamCapture::VideoStream>& stream : videoStreams) {
    if (!stream) continue;
    // Null from a runtime that does not offer it: its reads complete when they would.
    auto* interrupt =
        static_cast<CamReadInterrupt*>(stream->CastInterface(kInterfaceReadInterrupt));
    if (interrupt != nullptr) interrupt->CutReadsShort();
  }
}

CamStatus UtilCapture::ReadStreamSync(CamImage**, CamScheduler::SyncPoint**) {
  return kStatusUnsupported;
}

CamStatus UtilCapture::PassReadStatus(CamStatus status) {
  return status;
}

CamImage* UtilCapture::FindImage(CamImage** images, uint32_t imageType) {
  if (images == nullptr) return nullptr;
  // Several request sets may locate more streams than a read has slots for.
  const size_t slots = std::min(videoStreams.size(), kMaxStreamsPerRead);
  for (size_t i = 0; i < slots; ++i) {
    CamImage* image = images[i];
    if (image == nullptr) continue;
    ImageInfo info{};
    image->QueryImageInfo(&info);
    if (ImageTypeOf(info.format) == ImageTypeOf(imageType)) return image;
  }
  return nullptr;
}

CamCapture::VideoStream* UtilCapture::GetLocatedVideoStream(int32_t channel, int32_t setIndex) {
  if (setIndex < 0 || static_cast<size_t>(setIndex) >= streamTable.size()) return nullptr;
  if (channel < 0 || channel >= kStreamRequestsPerSet) return nullptr;
  const int32_t index = streamTable[static_cast<size_t>(setIndex)][static_cast<size_t>(channel)];
  if (index < 0 || static_cast<size_t>(index) >= videoStreams.size()) return nullptr;
  return videoStreams[static_cast<size_t>(index)].get();
}

CamStatus UtilCapture::MapRequestImages(int32_t setIndex, CamImage** imagesIn,
                                        CamImage** imagesOut) {
  if (imagesIn == nullptr || imagesOut == nullptr) return kStatusNullArgument;
  if (setIndex < 0 || static_cast<size_t>(setIndex) >= streamTable.size()) {
    return kStatusNothingFurther;
  }
  const StreamTableRow& row = streamTable[static_cast<size_t>(setIndex)];
  for (int k = 0; k < kStreamRequestsPerSet; ++k) {
    const int32_t index = row[static_cast<size_t>(k)];
    const bool inSlots = index >= 0 && static_cast<size_t>(index) < videoStreams.size() &&
                         static_cast<size_t>(index) < kMaxStreamsPerRead;
    imagesOut[k] = inSlots ? imagesIn[index] : nullptr;
  }
  return kStatusSuccess;
}

}  // namespace depthscope
