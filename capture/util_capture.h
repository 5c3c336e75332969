// The capture front end: searches the runtime's capture modules, devices and streams for
// profiles that satisfy a consumer's stream requests, sets them, and reads the located
// streams.
//
// Ownership: the session is borrowed (it must outlive this object); the scheduler, capture
// module, device and located streams are owned and released by the destructor. Nothing an
// accessor returns carries a reference of its own.
//
// Threads: every operation runs on the caller's thread and returns without waiting. Nothing
// here is called back from runtime threads.
//
// Statuses: LocateStreams gives 0 or more (the last SetProfile's status) when every request
// was served, -3 when the requests are empty, when any audio request set is passed (audio
// profiles cannot be enumerated through the runtime) or when the modules ran out; a failed
// search holds no module, device or stream, and a repeated one first releases what the
// last one held. ReadStreamAsync(images) with one request set served by one stream returns
// that stream's status unchanged (including kStatusDeviceLost); any other shape, and the
// audio read without an audio stream, give kStatusUnsupported, as does ReadStreamSync.
// PassReadStatus returns its argument. MapRequestImages gives 0, -3 for a set index
// outside the table, -101 for a null array.
//
// Request lists must not hold null entries.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "depthscope/capture/capture_requests.h"
#include "depthscope/runtime/cam_interfaces.h"
#include "depthscope/runtime/runtime_ref.h"

namespace depthscope {

// A read fills at most this many image slots, one per located stream; callers' slot tables
// have this many entries.
inline constexpr size_t kMaxStreamsPerRead = 4;

// Candidate profiles of one stream, in the stream's enumeration order.
using ProfileList = std::list<VideoProfile>;

class UtilCapture {
 public:
  explicit UtilCapture(CamSession* session);
  UtilCapture(const UtilCapture&) = delete;
  UtilCapture& operator=(const UtilCapture&) = delete;
  virtual ~UtilCapture();

  // Destroys the object.
  virtual void Release();

  // Filters that narrow the search; none is set by default.
  virtual void SetDevicePropertyFilter(int32_t label, float value);
  // Keeps the pointer, not a copy: the string must outlive the search.
  virtual void SetDeviceNameFilter(const char16_t* name);
  virtual void AddSizeFilter(uint32_t imageType, const ImageSize* size);
  virtual void SetModuleFilter(const ModuleDescription* templ);

  // Searches modules and devices for one device whose streams serve every request, sets
  // the chosen profiles and keeps module, device and streams. Writes the actual sizes into
  // the served StreamRequest records.
  virtual CamStatus LocateStreams(ImageRequestList& images, AudioRequestList& audio);
  virtual CamStatus LocateStreams(AudioRequestList& audio);
  virtual CamStatus LocateStreams(ImageRequestList& images);
  virtual CamStatus LocateStreams(ImageRequestSet* images);
  virtual CamStatus LocateStreams(AudioRequestSet* audio);

  virtual CamCapture::Device* GetDevice();
  // The name of the device the last search located, empty when it located none. Not virtual:
  // the operations above keep their table.
  std::u16string_view GetDeviceName() const { return deviceName; }
  // The stream serving request `channel` of set `setIndex`, or null.
  virtual CamCapture::VideoStream* GetLocatedVideoStream(int32_t channel, int32_t setIndex);
  virtual CamCapture::AudioStream* GetAudioStream();
  virtual CamCapture* GetCaptureModule();
  // The first image among the located streams' slots whose image type is that of
  // `imageType`, or null. Adds no reference.
  virtual CamImage* FindImage(CamImage** images, uint32_t imageType);
  virtual CamStatus MapRequestImages(int32_t setIndex, CamImage** imagesIn, CamImage** imagesOut);
  // Starts one read; new references land in the caller's slots and belong to the caller.
  virtual CamStatus ReadStreamAsync(CamAudio** audio, CamScheduler::SyncPoint** syncPoint);
  virtual CamStatus ReadStreamAsync(CamImage** images, CamScheduler::SyncPoint** syncPoint);
  // Asks every located video stream that offers CamReadInterrupt to cut its reads in flight
  // short, so that waiting for them ends soon; a runtime that does not offer it completes
  // them when due. The reads still have to be waited for. Not virtual, as GetDeviceName.
  void CutReadsShort();

  // Steps of the search, replaceable one by one.
  virtual CamStatus CreateCaptureModule(int32_t moduleIndex, CamCapture** out);
  virtual CamStatus ReadStreamSync(CamImage** images, CamScheduler::SyncPoint** syncPoints);
  virtual CamStatus PassReadStatus(CamStatus status);
  virtual int32_t AssignStreamToRequests(ImageRequestList& sets, const StreamInfo& info,
                                         ProfileList& candidates, int32_t streamIndex);
  virtual void ListStreamProfiles(ProfileList& candidates, uint32_t imageType,
                                  CamCapture::VideoStream* stream);
  virtual bool ApplyDeviceProperties(ImageRequestList& sets);
  virtual void PreferRequestedFormat(ImageRequestList& sets, ProfileList& candidates,
                                     int32_t streamIndex);
  virtual bool MergeAudioRequests(AudioRequestList& sets, AudioRequestSet* merged);
  virtual void ReleaseStreams();
  virtual int32_t CountRequestedStreams(ImageRequestList& sets);
  virtual void ResetStreamTable(ImageRequestList& sets);

 protected:
  using StreamTableRow = std::array<int32_t, kStreamRequestsPerSet>;

  CamSession* session;  // borrowed
  CamTrace* trace;      // a view of the session; never released
  RuntimeRef<CamScheduler> scheduler;
  std::map<uint32_t, std::vector<ImageSize>> sizeFilter;  // image type -> allowed sizes
  std::map<int32_t, float> devicePropertyFilter;          // label -> value
  ModuleDescription moduleTemplate;
  const char16_t* deviceNameFilter;  // borrowed; null admits every device
  RuntimeRef<CamCapture> captureModule;
  RuntimeRef<CamCapture::Device> device;
  std::vector<RuntimeRef<CamCapture::VideoStream>> videoStreams;  // index = stream index
  RuntimeRef<CamCapture::AudioStream> audioStream;
  std::vector<StreamTableRow> streamTable;  // one row per image request set
  std::u16string deviceName;                // of `device`, when location found one

 private:
  // Tries the opened device's streams against the requests; the last SetProfile status on
  // success, negative when the device must be abandoned.
  CamStatus LocateOnDevice(ImageRequestList& images, int32_t needed);
  // Writes the located streams' current sizes into the served requests.
  void WriteBackSizes(ImageRequestList& images);
};

// Destroys a capture object through its Release operation.
struct UtilCaptureRelease {
  void operator()(UtilCapture* capture) const { capture->Release(); }
};

}  // namespace depthscope
