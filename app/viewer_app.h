// The viewer's application object: the depth-then-colour frame source, the per-frame
// conversion of its frames into a grey depth picture and a colour picture, drawing, keys and
// the console line.
//
// Threads: everything runs on the thread that drives the application (the run loop's, or a
// test's); no locks. The runtime completes reads on threads of its own, seen only through the
// pipelines' polls. Update never waits for the camera, except for the pipelines' short pause
// while a device is lost.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/control_settings.h"
#include "app/picture_places.h"
#include "app/ply_export.h"
#include "capture/points/point_cloud.h"
#include "capture/recording/frame_recorder.h"
#include "pipeline/frame_source.h"
#include "toolkit/stop_request.h"
#include "toolkit/textured_image.h"
#include "toolkit/window_app.h"

namespace depthscope {

// What the picture beside depth shows: the colour stream, or (--ir) the infrared stream as grey.

class ViewerApp : public toolkit::WindowApp {
 public:
  // The depth sample written to the console for every depth frame: row 120, column 120.
  static constexpr int32_t kConsoleSampleIndex = 38520;
  // The streams read without a choice: depth 320x240 and colour 640x480, from whichever device
  // serves each.
  static constexpr StreamSize kDefaultDepthSize{320, 240};
  static constexpr StreamSize kDefaultColourSize{640, 480};
  static SourceStreams DefaultStreams() { return {kDefaultDepthSize, kDefaultColourSize}; }
  // The console sample of a width x height depth frame: the same relative place as row 120,
  // column 120 of 320x240 (row 240, column 240 of 640x480).
  static int32_t ConsoleSampleIndex(int32_t width, int32_t height) {
    return height / 2 * width + width * 3 / 8;
  }

  // Makes the frame source's pipelines, each with a session of its own from the session
  // bootstrap (blocking: reads the configuration store and loads the core library). `console`
  // receives the depth samples, `diagnostics` the reasons a pipeline could not be set up; both are
  // borrowed and must outlive the object. `fileName` (copied; null: the live camera) goes to both
  // pipelines' capture: an RGB-D folder to play back. `recorder` (null: none), shared with the
  // caller, records the streams both pipelines locate; the caller finishes it. `stop` (null:
  // none; borrowed, must outlive the object) is requested when the console's reader has gone
  // (EPIPE), so that the run loop ends as on Escape. `streams`: the streams, their modes and
  // the device to read (a stream without a size is not read: its picture is not drawn, and
  // without depth there is no console line); with an infrared mode and no colour, infrared is
  // read and shown in the colour picture's place.
  explicit ViewerApp(std::FILE* console = stdout, std::FILE* diagnostics = stderr,
                     const char16_t* fileName = nullptr,
                     std::shared_ptr<recording::FrameRecorder> recorder = nullptr,
                     toolkit::StopRequest* stop = nullptr,
                     const SourceStreams& streams = DefaultStreams());
  // Destroys the frame source (the colour pipeline, then the depth pipeline, each blocking
  // until its work in flight completes), then the grey and the colour picture.
  ~ViewerApp() override;

  // Requests the streams and initialises both pipelines (blocking: opens the device), and names
  // the devices located in the window title. When either fails, writes one line per failing
  // pipeline to `diagnostics` and stays not ready: nothing is allocated, the title stays as it
  // is, Update does nothing and Draw shows only the background.
  void Setup() override;
  // Polls the depth pipeline, then (only after a depth frame) the colour pipeline, and turns
  // what they deliver into the two pictures. Writes one console line per depth frame converted;
  // requests the stop when that write finds the console's reader gone. Then tells the update
  // observer, if any.
  void Update() override;
  // The radial background and, once set up, the pictures where Places puts them.
  void Draw() override;
  // Where the pictures are drawn on the current surface (picture_places.h).
  PicturePlaces Places() const;
  // F/f full screen, H/h left-right mirroring, V/v upside down; every other key does nothing.
  void KeyPressed(int key) override;

  // Requests the stop once `count` depth frames have had their console line (0, the default:
  // never), so that the run loop ends after exactly `count` lines. Needs the stop request.
  void EndAfterDepthFrames(uint64_t count) { depthFrameLimit = count; }
  // Requests the stop once the streams have ended (a recording's last frame is past), so that
  // a run without a window ends with the recording; when fewer depth frames came than
  // EndAfterDepthFrames asked for, says so on `diagnostics`. Off by default: a window stays
  // with the last pictures. Needs the stop request. With it, a set-up that fails requests the
  // stop too and sets `*setupFailed` (borrowed, may be null; it must outlive the object), so
  // that a run without a window ends with a failure instead of waiting for frames never read.
  void EndWithTheStreams(bool end, bool* setupFailed = nullptr) {
    endWithTheStreams = end;
    setupFailedOut = setupFailed;
  }

  // Sets `settings` (--set) on the devices at Setup, before the first frame; a setting refused
  // there (the run's check let it through) is one line on `diagnostics`, and the run goes on.
  void SetControlsAtSetup(std::vector<ControlSetting> settings) {
    controlSettings = std::move(settings);
  }

  // Hands the point cloud of the last depth frame shown to `plyExport` (borrowed, must outlive
  // the object) when the run ends (Exit). Null, the default: nothing is written.
  void SavePointCloudAtEnd(PlyExport* plyExport) { plyAtEnd = plyExport; }
  // Writes the point cloud for SavePointCloudAtEnd.
  void Exit() override;
  // The points of the last depth frame shown, coloured from the last colour picture when the
  // calibration tells how; none before a depth frame or without a depth calibration.
  std::optional<PointCloud> ShownPointCloud();

  // Draws in a band of the surface instead of all of it, laid out inside the band as on a
  // surface of its size: `top` pixels down, `width` x `height` (a row of several cameras',
  // app/camera_rows_app.h, whose surface this viewer is not run on).
  struct Band {
    float top = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
  };
  void DrawInBand(const Band& band) { drawBand = band; }
  // Starts every console line with `prefix` (copied; empty, the default: the line as ever).
  void PrefixConsoleLines(std::string prefix) { consolePrefix = std::move(prefix); }
  // What reads the viewer's frames after each Update (the ROS 2 publishing): Updated runs on the
  // application's thread at the end of every Update once set up, and reads Shown() and Source().
  class UpdateObserver {
   public:
    virtual ~UpdateObserver() = default;
    virtual void Updated(ViewerApp& viewer) = 0;
  };
  // `observer` borrowed, must outlive the object; null, the default: none.
  void ObserveUpdates(UpdateObserver* observer) { updateObserver = observer; }

  // Set-up completed: the pipelines are initialised and the buffers exist.
  bool IsReady() const { return ready; }

  // What the viewer shows, for what is drawn over it (the panel): its latest frames' pixels
  // (lent until the next Update; null before set-up), the mirroring, and the frames each
  // stream delivered and turned into its picture (a frame with no pixels is delivered but not
  // shown).
  struct Pictures {
    const uint16_t* depth = nullptr;  // depthWidth x depthHeight samples
    int32_t depthWidth = 0;
    int32_t depthHeight = 0;
    const uint8_t* colourRgba = nullptr;  // colourWidth x colourHeight x 4
    int32_t colourWidth = 0;
    int32_t colourHeight = 0;
    bool mirrorHorizontal = false;
    bool mirrorVertical = false;
    uint64_t depthDelivered = 0;
    uint64_t depthShown = 0;
    uint64_t colourDelivered = 0;
    uint64_t colourShown = 0;
    CaptureTime depthTaken{};  // when the frames shown were taken; clock 0 before one
    CaptureTime colourTaken{};
    // Infrared locked as it is (SourceStreams::infraredAsBgra off) shown in the colour
    // picture's place: its values (colourWidth x colourHeight, 8-bit ones widened) and their
    // bits (8 or 16); null and 0 otherwise, and before an infrared frame.
    const uint16_t* infrared = nullptr;
    int infraredBits = 0;
  };
  Pictures Shown() const {
    return {depthPixels.get(),
            depthWidth,
            depthHeight,
            colourPixels.get(),
            colourWidth,
            colourHeight,
            mirrorHorizontal,
            mirrorVertical,
            depthFramesDelivered,
            depthFramesShown,
            colourFramesDelivered,
            colourFramesShown,
            depthTaken,
            colourTaken,
            infraredBits != 0 ? infraredValues.get() : nullptr,
            infraredBits};
  }
  // Whether the colour picture shows the colour stream (not infrared in its place).
  bool ShowsColourStream() const { return pictureStream == DepthColourSource::Stream::kColour; }
  // The frames' source: its devices, depth unit and playback controls.
  DepthColourSource& Source() { return source; }
  // The stream in the colour picture's place: colour, or infrared with --ir.
  DepthColourSource::Stream PictureStream() const { return pictureStream; }

 protected:
  // Reads the streams from the device at `position` (the device listing's walk) instead: the
  // frame source re-opened on it (blocking: closes the devices read and opens that one), the
  // title naming it. When it cannot serve the streams, writes why to `diagnostics` (a line per
  // failing pipeline) and goes back to the device read before; false then (and not ready when
  // that fails too).
  bool ReadFromDevice(int32_t position);
  // Update's frame road: depth, then colour.
  void UpdateFrames();
  // Turns a colour frame into the colour picture (a frame without pixels keeps the last one).
  void ShowColour(const LockedImage& image);
  // The depth stream has ended: with EndWithTheStreams, the stop (once).
  void StreamsEnded();
  // Reads a frame of the picture's stream (colour, or infrared in its place); `wait`: blocks
  // until one comes (or the stream ends).
  DepthColourSource::Read ReadColour(bool wait = false);
  // The mode of the stream shown in the colour picture's place: colour's, or infrared's.
  const std::optional<StreamSize>& PictureMode() const {
    return pictureStream == DepthColourSource::Stream::kInfrared ? streams.infrared
                                                                 : streams.colour;
  }

  // The streams as chosen; the default sizes keep the fixed layout.
  const SourceStreams streams;
  const bool defaultSizes;
  // Under the panel the places stay 320x240, as the panel is laid out below them.
  bool fixedPlaces = false;
  bool ready = false;
  int32_t depthWidth = 0;
  int32_t depthHeight = 0;
  int32_t colourWidth = 0;
  int32_t colourHeight = 0;
  bool mirrorHorizontal = false;
  bool mirrorVertical = false;
  // Null for a stream not read.
  std::unique_ptr<uint8_t[]> colourPixels;  // colourWidth x colourHeight x 4, rows packed
  std::unique_ptr<uint8_t[]> grayPixels;    // depthWidth x depthHeight
  std::unique_ptr<uint16_t[]> depthPixels;  // depthWidth x depthHeight samples
  // Infrared locked as it is: colourWidth x colourHeight values; null otherwise.
  std::unique_ptr<uint16_t[]> infraredValues;
  int infraredBits = 0;  // of the last infrared frame kept; 0 before one
  toolkit::TexturedImage colourImage;
  toolkit::TexturedImage grayImage;
  const DepthColourSource::Stream pictureStream;  // colour, or infrared in its place
  DepthColourSource source;

  uint64_t depthFrameLimit = 0;  // console lines after which the stop is requested; 0: no limit
  bool endWithTheStreams = false;
  bool* setupFailedOut = nullptr;  // borrowed; may be null
  // Frames each pipeline delivered and the viewer finished with, and those of them turned into
  // its picture (a frame with no pixels is delivered but not shown).
  uint64_t depthFramesDelivered = 0;
  uint64_t depthFramesShown = 0;
  uint64_t colourFramesDelivered = 0;
  uint64_t colourFramesShown = 0;
  CaptureTime depthTaken{};
  CaptureTime colourTaken{};

  std::optional<Band> drawBand;  // none: the whole surface
  std::string consolePrefix;

  PlyExport* plyAtEnd = nullptr;                // borrowed; may be null
  UpdateObserver* updateObserver = nullptr;     // borrowed; may be null
  std::vector<ControlSetting> controlSettings;  // set at Setup
  std::FILE* console;                           // borrowed
  std::FILE* diagnostics;                       // borrowed
  toolkit::StopRequest* stop;                   // borrowed; may be null
};

}  // namespace depthscope
