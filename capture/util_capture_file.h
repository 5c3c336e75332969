// A capture front end that can also play back from, or record to, a folder on disk. With no
// file name it behaves exactly as UtilCapture on the live camera.
//
// The file name names a recording to play back (a folder of the RGB-D layout, or any format a
// back end plays: capture/recording_opener.h), or an RGB-D folder (rgbd_files/rgbd_folder.h) to
// record into:
// - Recording off: the recording is played back. CreateCaptureModule gives the capture module
//   of the back end that plays it for module index 0 and -3 after it, so the search runs over
//   the recording instead of the runtime's modules; the session is still needed for its trace
//   interface and scheduler, and is asked first which back end plays it. A recording that
//   cannot be played is reported on standard error and makes location fail with -3.
// - Recording on: the live camera is searched as usual; once LocateStreams has succeeded the
//   located streams are written to the folder as they are read (capture/recording/), on a
//   writer thread with a bounded queue. A folder that cannot be written is reported on
//   standard error and the camera is read without recording. Recording stops, and one line
//   with the counts of frames written and dropped goes to standard error, when the object and
//   the last frame it read are gone.
// - RecordInto: as recording on, into a recorder shared with other captures (so that the
//   viewer's two pipelines make one recording with one summary); whoever made the recorder
//   finishes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "depthscope/capture/util_capture.h"

namespace depthscope {

namespace recording {
class FrameRecorder;
}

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
  // Recording on: each successful read start hands out wrappers that copy the frame into the
  // recorder's queue when the reader releases it. Otherwise (and when recording could not
  // start) the base read, unchanged and without allocation.
  CamStatus ReadStreamAsync(CamImage** images, CamScheduler::SyncPoint** syncPoint) override;
  using UtilCapture::ReadStreamAsync;

  // The recorder's queue length in frames (1 or more); -1, the default, keeps
  // 8. Takes effect at the next LocateStreams.
  virtual void SetRecordOption(int32_t option);
  // Records the located streams into `recorder` (null: back to the constructor's choice),
  // shared with whoever else holds it. Takes effect at the next LocateStreams.
  void RecordInto(std::shared_ptr<recording::FrameRecorder> recorder);
  // Playback's problems go to `diagnostics` (borrowed: it must outlive every capture module
  // this makes) instead of standard error. Takes effect at the next CreateCaptureModule.
  void ReportInto(std::FILE* diagnostics);
  virtual void SetRealtime(bool realtime);         // kPropertyPlaybackRealtime
  virtual void SetPause(bool pause);               // kPropertyPlaybackPause
  virtual void SetFrameIndex(int32_t frameIndex);  // kPropertyPlaybackFrameIndex
  virtual int32_t QueryFrameIndex();               // kPropertyPlaybackFrameIndex
  // The frames of the recording's depth stream, or a negative status (a camera, a recording
  // without depth).
  int32_t QueryFrameCount();  // kPropertyPlaybackFrameCount
  // How many times SetFrameIndex has moved the position of a located device: a read started
  // before the latest move may report the end of a stream that has frames again.
  uint64_t PositionMoves() const { return positionMoves; }

 protected:
  std::u16string fileName;  // empty: live camera
  bool hasFileName;
  bool recording;
  int32_t recordOption;

 private:
  // Starts the recorder for the located streams; on failure the reads stay unrecorded.
  void StartRecording();

  std::string folder;                                        // the file name in UTF-8
  std::shared_ptr<recording::FrameRecorder> recorder;        // shared with the frames in flight
  std::shared_ptr<recording::FrameRecorder> sharedRecorder;  // RecordInto's
  std::vector<uint32_t> recordedTypes;                       // image type of each located stream
  std::FILE* playbackDiagnostics = stderr;                   // ReportInto's
  uint64_t positionMoves = 0;
};

}  // namespace depthscope
