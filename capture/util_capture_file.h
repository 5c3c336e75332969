// A capture front end that can also play back from, or record to, a folder on disk. With no
// file name it behaves exactly as UtilCapture on the live camera.
#pragma once

#include <cstdint>
#include <string>

#include "capture/util_capture.h"

namespace depthscope {

// Device property labels of playback.
inline constexpr int32_t kPropertyPlaybackRealtime = 0x4000004;
inline constexpr int32_t kPropertyPlaybackPause = 0x4000001;
inline constexpr int32_t kPropertyPlaybackFrameIndex = 0x4000002;

class UtilCaptureFile : public UtilCapture {
 public:
  // `fileName` may be null (live camera); it is copied.
  UtilCaptureFile(CamSession* session, const char16_t* fileName, bool recording);
  ~UtilCaptureFile() override;

  CamStatus LocateStreams(ImageRequestList& images, AudioRequestList& audio) override;
  CamStatus LocateStreams(AudioRequestList& audio) override;
  CamStatus LocateStreams(ImageRequestList& images) override;
  CamStatus LocateStreams(ImageRequestSet* images) override;
  CamStatus LocateStreams(AudioRequestSet* audio) override;
  CamStatus CreateCaptureModule(int32_t moduleIndex, CamCapture** out) override;

  virtual void SetRecordOption(int32_t option);
  virtual void SetRealtime(bool realtime);        // property 0x4000004
  virtual void SetPause(bool pause);              // property 0x4000001
  virtual void SetFrameIndex(int32_t frameIndex);  // property 0x4000002
  virtual int32_t QueryFrameIndex();              // property 0x4000002

 protected:
  std::u16string fileName;  // empty: live camera
  bool hasFileName;
  bool recording;
  int32_t recordOption;
};

}  // namespace depthscope
