// The viewer with its control panel (--panel): ViewerApp's frame road unchanged, and after it
// the panel, which reads what the road shows (ViewerApp::Shown: the frames shown, the
// pictures' pixels, the mirroring) and the frame source (ViewerApp::Source: devices, depth
// unit, playback) and draws below the pictures. With the default settings the pictures are
// ViewerApp's own pixels; another colouring draws a picture of its own over the depth picture.
//
// Threads: as ViewerApp, everything on the thread that runs the window. Recording from the
// panel writes on the recorder's threads; starting, stopping and snapshots block on the file
// system (see panel/panel_recording.h).
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/viewer_app.h"
#include "panel/depth_readout.h"
#include "panel/device_watch.h"
#include "panel/frame_rate_meter.h"
#include "panel/orbit_camera.h"
#include "panel/panel_recording.h"
#include "panel/panel_state.h"
#include "panel/panel_view.h"
#include "panel/view_3d_points.h"
#include "toolkit/point_buffer.h"
#include "toolkit/textured_image.h"

namespace depthscope {

class PanelViewerApp : public ViewerApp {
 public:
  // As ViewerApp; `playPath` (UTF-8; empty: the live camera) is the recording played back,
  // whose frame count (its device's, through the frame source) gives the position slider its
  // length. `stateFile` (empty: none) names a
  // file that receives the panel's state line (panel/state_line.h) whenever it changes, for
  // end-to-end tests.
  PanelViewerApp(std::FILE* console, std::FILE* diagnostics, const char16_t* fileName,
                 std::string playPath, std::shared_ptr<recording::FrameRecorder> recorder,
                 toolkit::StopRequest* stop, std::string stateFile,
                 const SourceStreams& streams = DefaultStreams());
  // Stops a panel recording (writing what is queued), then as ViewerApp.
  ~PanelViewerApp() override;
  // Where the pictures the readout looks into are drawn.
  panel::PictureLayout ReadoutLayout(const Pictures& shown) const;

  // ViewerApp's set-up; then, with a window, the panel's ImGui, and the streams' descriptions;
  // on the live camera, the device watch (blocking: its own session from the bootstrap).
  void Setup() override;
  // ViewerApp's update; then the panel's counters, picture, recording and playback state.
  void Update() override;
  // ViewerApp's pictures; the panel's depth picture over them when it colours differently;
  // then the panel, and what was asked in it. Blocking when that is starting or stopping a
  // recording or taking a snapshot (file system; stopping waits for the queued frames).
  void Draw() override;
  // While a panel text field has the keyboard, keys are the panel's (Escape too).
  bool WantsKeyboard() const override;
  // R/r resets the 3D view while it is shown; every other key as ViewerApp.
  void KeyPressed(int key) override;
  // Starts with the 3D view on (--view-3d), as the panel's checkbox turns it on.
  void StartWith3dView() { state.view3d = true; }
  // Stops a panel recording and shuts the panel's ImGui down while the context is current.
  void Exit() override;

  const panel::PanelState& State() const { return state; }

 protected:
  panel::ShownFrames Frames() const;
  void ColourDepthPicture();
  // With --ir: the infrared picture in the colouring chosen (linear grey, turbo), over its
  // frame's own range.
  void ColourInfraredPicture();
  // Infrared is shown in the colour picture's place.
  bool ShowsInfrared() const { return pictureStream == DepthColourSource::Stream::kInfrared; }
  void UpdatePlayback();
  void Act(const panel::PanelActions& actions);
  // The device's camera controls and their values now, into the panel's state.
  void RefreshControls();
  // The streams' devices, formats, sizes and calibrations, as located.
  void DescribeStreams();
  // The device list from the watch when it changed, and which device is read.
  void UpdateDevices();
  void WriteStateLine();
  void MakePoints();
  void Draw3dView();
  double Seconds() const;

  panel::PanelState state;
  panel::PanelView view;
  panel::PanelRecording recording;
  panel::FrameRateMeter depthRate;
  panel::FrameRateMeter colourRate;
  uint64_t depthShownSeen = 0;
  uint64_t colourShownSeen = 0;
  // The colouring the panel's depth picture was made with, to remake it on a change.
  panel::ColouringSetting pictureColouring;
  bool pictureMirrorHorizontal = false;
  bool pictureMirrorVertical = false;
  std::unique_ptr<uint8_t[]> panelPixels;          // depthWidth x depthHeight x 4 at most
  toolkit::TexturedImage panelImage;               // the depth picture in another colouring
  std::unique_ptr<uint8_t[]> infraredPanelPixels;  // colourWidth x colourHeight x 4 (--ir)
  toolkit::TexturedImage infraredImage;            // the infrared picture in another colouring
  // The 3D view: the depth stream's calibration (none: the view stays empty), the frame's
  // points, their vertex buffer and the camera they are seen through.
  std::optional<StreamCalibration> depthCalibration;
  panel::View3dPoints points3d;
  toolkit::PointBuffer pointBuffer;
  panel::OrbitCamera orbit;
  bool pointsMade = false;  // the points follow the frames shown and the colouring
  bool pointsUploaded = false;
  bool toldNoCalibration = false;
  // The devices present, followed while the live camera is read; null otherwise.
  std::unique_ptr<panel::DeviceWatch> deviceWatch;
  uint64_t devicesSeen = 0;  // the watch's generation last copied into the state
  const std::string playPath;
  const bool commandLineRecording;
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stateFile{nullptr, &std::fclose};
  std::string lastStateLine;
};

}  // namespace depthscope
