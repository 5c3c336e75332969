// The depthscope Python module: the camera and recordings as NumPy frames, the device listing
// as plain data, and recordings written from Python. Documented in README.md ("Python").
//
// Threads: every call holds the GIL except the blocking waits (opening, fetching a frame,
// closing), which release it so that other Python threads run meanwhile.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <cmath>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "capture/recording_opener.h"
#include "pipeline/device_listing.h"
#include "pipeline/session_failure.h"
#include "python/capture_error.h"
#include "python/frame_copy.h"
#include "python/frame_source.h"
#ifdef DEPTHSCOPE_WITH_ROS2
#include "python/frame_publisher.h"
#endif
#include "python/point_bindings.h"
#include "python/recording_writer.h"
#include "rgbd_files/png_io.h"
#include "runtime/cam_records.h"
#include "runtime/capture_time.h"
#include "runtime/printable_text.h"
#include "runtime/runtime_ref.h"
#include "runtime/session_bootstrap.h"

namespace py = pybind11;

namespace depthscope::python {
namespace {

using Size = std::optional<std::pair<int32_t, int32_t>>;

// A frame as Python sees it: arrays over the buffers the frame owns (no copy: each array's
// base is a capsule that frees its buffer with the last reference).
struct Frame {
  py::object depth = py::none();
  py::object colour = py::none();
  py::object ir = py::none();
  double depthTime = 0;
  double colourTime = 0;
  std::string depthClock;
  std::string colourClock;
  double depthRecordingStamp = 0;  // what Recorder.write lists the frame under
  double colourRecordingStamp = 0;
  double irTime = 0;
  std::string irClock;
  int64_t index = 0;
  // The calibrations of the streams it came from, for points() and point_colours().
  std::optional<StreamCalibration> depthCalibration;
  std::optional<StreamCalibration> colourCalibration;

  py::array Points() const {
    if (depth.is_none()) throw py::value_error("the frame has no depth");
    if (!depthCalibration) throw py::value_error("the depth stream tells no calibration");
    return PointsOf(depth.cast<DepthArray>(), *depthCalibration, 0);
  }

  py::object PointColours() const {
    if (depth.is_none() || colour.is_none() || !depthCalibration) return py::none();
    return PointColoursOf(depth.cast<DepthArray>(), *depthCalibration, colour.cast<RgbArray>(),
                          colourCalibration);
  }
};

// The name Python gives a capture time's clock (runtime/capture_time.h); "" for none.
std::string ClockName(uint32_t clock) {
  const char* name = CaptureClockName(clock);
  return name != nullptr ? name : "";
}

template <class T, class Deleter>
py::array OwnedArray(std::unique_ptr<T[], Deleter> pixels, std::vector<py::ssize_t> shape) {
  T* data = pixels.get();
  using Owned = std::unique_ptr<T[], Deleter>;
  py::capsule owner(new Owned(std::move(pixels)),
                    [](void* owned) { delete static_cast<Owned*>(owned); });
  return py::array_t<T>(std::move(shape), data, owner);
}

Frame ToPython(CapturedFrame captured) {
  Frame frame;
  // Before the buffers move into their arrays.
  if (captured.depth) frame.depthClock = ClockName(captured.depthClock);
  if (captured.colour) frame.colourClock = ClockName(captured.colourClock);
  if (captured.ir8 || captured.ir16) frame.irClock = ClockName(captured.irClock);
  if (captured.depth) {
    frame.depth =
        OwnedArray(std::move(captured.depth), {captured.depthHeight, captured.depthWidth});
  }
  if (captured.colour) {
    frame.colour =
        OwnedArray(std::move(captured.colour), {captured.colourHeight, captured.colourWidth, 3});
  }
  if (captured.ir8) {
    frame.ir = OwnedArray(std::move(captured.ir8), {captured.irHeight, captured.irWidth});
  } else if (captured.ir16) {
    frame.ir = OwnedArray(std::move(captured.ir16), {captured.irHeight, captured.irWidth});
  }
  frame.depthTime = captured.depthTime;
  frame.colourTime = captured.colourTime;
  frame.depthRecordingStamp = captured.depthRecordingStamp;
  frame.colourRecordingStamp = captured.colourRecordingStamp;
  frame.irTime = captured.irTime;
  frame.index = captured.index;
  return frame;
}

// The infrared stream's size with ir=True: the viewer's --ir size.
constexpr StreamSize kInfraredSize{640, 480};

std::optional<StreamSize> ToStreamSize(const Size& size, const char* name) {
  if (!size) return std::nullopt;
  if (size->first <= 0 || size->second <= 0) {
    throw py::value_error(std::string(name) + " needs a positive (width, height)");
  }
  return StreamSize{size->first, size->second};
}

// A Camera's depth= or colour=: None, (width, height) or (width, height, fps).
std::optional<StreamSize> ToStreamMode(const py::object& mode, const char* name) {
  if (mode.is_none()) return std::nullopt;
  const std::string usage =
      std::string(name) + " takes None, (width, height) or (width, height, fps)";
  if (!py::isinstance<py::tuple>(mode) && !py::isinstance<py::list>(mode)) {
    throw py::type_error(usage + ", not " + py::str(py::type::of(mode)).cast<std::string>());
  }
  const py::sequence items = mode.cast<py::sequence>();
  if (items.size() != 2 && items.size() != 3) throw py::value_error(usage);
  auto whole = [name](const py::handle item) {
    if (!py::isinstance<py::int_>(item) || py::isinstance<py::bool_>(item)) {
      throw py::type_error(std::string(name) + ": width and height are whole numbers");
    }
    return item.cast<int64_t>();
  };
  const int64_t width = whole(items[0]);
  const int64_t height = whole(items[1]);
  // The viewer's bounds: past them no camera or frame goes.
  constexpr int64_t kMostPixels = 8192;
  if (width <= 0 || height <= 0 || width > kMostPixels || height > kMostPixels) {
    throw py::value_error(std::string(name) + " needs a positive (width, height), at most 8192");
  }
  StreamSize size{static_cast<int32_t>(width), static_cast<int32_t>(height)};
  if (items.size() == 3) {
    const py::handle rate = items[2];
    if ((!py::isinstance<py::int_>(rate) && !py::isinstance<py::float_>(rate)) ||
        py::isinstance<py::bool_>(rate)) {
      throw py::type_error(std::string(name) + ": fps is a number");
    }
    const double fps = rate.cast<double>();
    if (!(fps > 0.0 && fps <= 1000.0)) {
      throw py::value_error(std::string(name) + " needs a positive fps, at most 1000");
    }
    size.framesPerSecond = static_cast<float>(fps);
  }
  return size;
}

// A Camera's device=: None (the first device serving each stream), an index or a name's text.
std::string ToDeviceSelector(const py::object& device) {
  const std::string usage = "device takes None, an index or text of a device's name";
  if (device.is_none()) return {};
  if (py::isinstance<py::int_>(device) && !py::isinstance<py::bool_>(device)) {
    const auto index = device.cast<int64_t>();
    if (index < 0) {
      throw py::value_error("device index must be 0 or more, not " + std::to_string(index));
    }
    return std::to_string(index);
  }
  if (py::isinstance<py::str>(device)) {
    std::string text = device.cast<std::string>();
    if (text.empty()) throw py::value_error(usage + ", not ''");
    return text;
  }
  throw py::type_error(usage + ", not " + py::str(py::type::of(device)).cast<std::string>());
}

// Camera and recording alike: frames from a FrameSource.
class Camera {
 public:
  Camera(const std::string& fileName, const Size& depth, const Size& colour, bool realtime)
      : Camera(fileName, ToStreamSize(depth, "depth"), ToStreamSize(colour, "colour"), realtime) {}

  // A stream of size 0 x 0 is read at the size it comes in first (a recording's own).
  // `infraredSize`: the camera's infrared stream too (none from a recording).
  Camera(const std::string& fileName, std::optional<StreamSize> depthSize,
         std::optional<StreamSize> colourSize, bool realtime,
         std::optional<StreamSize> infraredSize = std::nullopt, const std::string& device = "",
         bool alignedDepth = false) {
    if (!depthSize && !colourSize && !infraredSize)
      throw py::value_error("ask for depth, colour or both");
    // As the viewer refuses --aligned-depth beside --depth none, --colour none or --ir.
    if (alignedDepth && (!depthSize || !colourSize || infraredSize)) {
      throw py::value_error(
          std::string("aligned_depth lays depth on the colour picture: it cannot be combined "
                      "with ") +
          (!depthSize     ? "depth=None"
           : infraredSize ? "ir=True"
                          : "colour=None"));
    }
    py::gil_scoped_release release;
    source = std::make_unique<FrameSource>(fileName, depthSize, colourSize, infraredSize, device,
                                           alignedDepth);
    // A playback property: the live camera's device is left as it is.
    if (!fileName.empty()) source->SetRealtime(realtime);
    depthCalibration = source->Calibration(DepthColourSource::Stream::kDepth);
    colourCalibration = source->Calibration(DepthColourSource::Stream::kColour);
  }

  // Known once the streams are open: a stream's profile never changes afterwards.
  std::optional<StreamCalibration> depthCalibration;
  std::optional<StreamCalibration> colourCalibration;

  Frame Next() {
    for (;;) {
      CapturedFrame captured;
      FetchOutcome outcome;
      {
        py::gil_scoped_release release;
        outcome = source->Next(captured);
      }
      if (outcome == FetchOutcome::kFrame) return WithCalibrations(ToPython(std::move(captured)));
      if (outcome == FetchOutcome::kEnded) {
        ended = true;
        throw py::stop_iteration();
      }
      // No frame while the device is lost: wait on, but let Ctrl-C through.
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
  }

  std::optional<Frame> Read() {
    CapturedFrame captured;
    FetchOutcome outcome;
    {
      py::gil_scoped_release release;
      outcome = source->Next(captured);
    }
    if (outcome == FetchOutcome::kEnded) ended = true;
    if (outcome != FetchOutcome::kFrame) return std::nullopt;
    return WithCalibrations(ToPython(std::move(captured)));
  }

  bool DeviceLost() const { return source->DeviceLost(); }
  bool Ended() const { return ended; }

  // The camera controls, for camera.controls (CameraControls below).
  std::vector<DeviceControl> Controls() {
    py::gil_scoped_release release;
    return source->Controls();
  }
  ControlSetResult SetControl(const std::string& name, float value) {
    py::gil_scoped_release release;
    return source->SetControl(name, value);
  }

  void Close() {
    py::gil_scoped_release release;
    source->Close();
  }

 private:
  Frame WithCalibrations(Frame frame) const {
    frame.depthCalibration = depthCalibration;
    frame.colourCalibration = colourCalibration;
    return frame;
  }

  std::unique_ptr<FrameSource> source;
  bool ended = false;
};

// camera.controls: the device's camera controls by name, as a mapping. Reads and sets go to the
// device each time; a bool or integer control reads as an int, a real one as a float.
class CameraControls {
 public:
  explicit CameraControls(Camera& camera) : camera(camera) {}

  py::object Get(const std::string& name) {
    const DeviceControl c = Find(name);
    const float value = c.value.value_or(c.info.defaultValue);
    if (c.info.kind == kControlReal) return py::float_(value);
    return py::int_(static_cast<long>(value));
  }
  // KeyError for a control the device lacks, ValueError naming the range for a value it does
  // not take, TypeError for a value that is not a number, depthscope.Error when the device
  // refuses.
  void Set(const std::string& name, const py::object& value) {
    if (!py::isinstance<py::int_>(value) && !py::isinstance<py::float_>(value))
      throw py::type_error("control \"" + name + "\" takes a number, not " +
                           py::str(py::type::of(value)).cast<std::string>());
    const ControlSetResult result = camera.SetControl(name, value.cast<float>());
    switch (result.outcome) {
      case ControlSetOutcome::kSet:
        return;
      case ControlSetOutcome::kUnknownName:
      case ControlSetOutcome::kAbsent:
        throw py::key_error(result.problem);
      case ControlSetOutcome::kOutOfRange:
        throw py::value_error(result.problem);
      case ControlSetOutcome::kRefused:
        break;
    }
    throw CaptureError(result.problem, kStatusFailed);
  }
  // (minimum, maximum) in the control's unit.
  py::tuple Range(const std::string& name) {
    const DeviceControl c = Find(name);
    return py::make_tuple(c.info.minimum, c.info.maximum);
  }
  // Everything the device tells about one control.
  py::dict Info(const std::string& name) {
    const DeviceControl c = Find(name);
    const char* kind = c.info.kind == kControlBool      ? "bool"
                       : c.info.kind == kControlInteger ? "integer"
                                                        : "real";
    return py::dict(py::arg("kind") = kind, py::arg("minimum") = c.info.minimum,
                    py::arg("maximum") = c.info.maximum, py::arg("step") = c.info.step,
                    py::arg("default") = c.info.defaultValue,
                    py::arg("unit") = std::string(c.unit));
  }
  py::list Keys() {
    py::list names;
    for (const DeviceControl& c : camera.Controls()) names.append(std::string(c.name));
    return names;
  }
  bool Contains(const std::string& name) {
    for (const DeviceControl& c : camera.Controls())
      if (c.name == name) return true;
    return false;
  }

 private:
  DeviceControl Find(const std::string& name) {
    for (const DeviceControl& c : camera.Controls())
      if (c.name == name) return c;
    // The same words as setting it would give.
    throw py::key_error(camera.SetControl(name, NAN).problem);
  }

  Camera& camera;
};

// What open_recording's depth and colour take besides (width, height) and None: the recording's
// own size, its default.
constexpr const char* kRecordedSize = "recorded";
using RecordingSize = std::optional<std::variant<std::pair<int32_t, int32_t>, std::string>>;

std::optional<StreamSize> ToRecordingStreamSize(const RecordingSize& size, const char* name) {
  if (!size) return std::nullopt;
  if (const auto* given = std::get_if<std::pair<int32_t, int32_t>>(&*size)) {
    return ToStreamSize(*given, name);
  }
  if (std::get<std::string>(*size) != kRecordedSize) {
    throw py::value_error(std::string(name) + " takes (width, height), None or '" + kRecordedSize +
                          "', not '" + std::get<std::string>(*size) + "'");
  }
  return StreamSize{0, 0};  // no size asked: the first profile, the recording's own
}

std::unique_ptr<Camera> OpenRecording(const std::string& path, const RecordingSize& depth,
                                      const RecordingSize& colour, bool realtime) {
  const std::optional<StreamSize> depthSize = ToRecordingStreamSize(depth, "depth");
  const std::optional<StreamSize> colourSize = ToRecordingStreamSize(colour, "colour");
  std::optional<std::string> problem;
  {
    py::gil_scoped_release release;
    problem = RecordingProblem(nullptr, path, 0, stderr);
  }
  // Shown escaped: a NUL would end the message before its reason, a control character would
  // reach the terminal.
  if (problem) {
    throw CaptureError(DescribeRefusedTarget(false, Printable(path), *problem), kStatusFailed);
  }
  return std::make_unique<Camera>(path, depthSize, colourSize, realtime);
}

// The listing as dicts, in the viewer's order; what cannot be opened is reported on standard
// error as the viewer reports it.
class ListingCollector : public DeviceVisitor {
 public:
  void Module(int32_t index, const std::string& name) override {
    modules.append(py::dict(py::arg("index") = index, py::arg("name") = name,
                            py::arg("devices") = py::list()));
  }
  void Device(int32_t index, const std::string& name) override {
    Last(modules)["devices"].cast<py::list>().append(py::dict(
        py::arg("index") = index, py::arg("name") = name, py::arg("streams") = py::list()));
  }
  void Stream(int32_t index, const std::string& type) override {
    LastDevice()["streams"].cast<py::list>().append(py::dict(
        py::arg("index") = index, py::arg("type") = type, py::arg("profiles") = py::list()));
  }
  void Profile(const char* formatName, const VideoProfile& profile) override {
    py::list streams = LastDevice()["streams"].cast<py::list>();
    Last(streams)["profiles"].cast<py::list>().append(
        py::dict(py::arg("format") = profile.format, py::arg("format_name") = formatName,
                 py::arg("width") = profile.width, py::arg("height") = profile.height,
                 py::arg("fps") = static_cast<double>(profile.frameRate)));
  }
  void CannotOpen(const std::string& what, CamStatus status) override {
    std::fprintf(stderr, "%s\n", DescribeCannotOpen(what, status).c_str());
  }

  py::list modules;

 private:
  static py::dict Last(const py::list& list) { return list[py::len(list) - 1].cast<py::dict>(); }
  py::dict LastDevice() { return Last(Last(modules)["devices"].cast<py::list>()); }
};

py::list ListDevicesAsData() {
  RuntimeRef<CamSession> session;
  {
    py::gil_scoped_release release;
    BootstrapSession(session.put());
  }
  if (!session) throw CaptureError(DescribeListingWithoutSession(), kStatusFailed);
  ListingCollector collector;
  VisitDevices(session.get(), collector);
  std::fflush(stderr);
  return collector.modules;
}

// The playback's own PNG reader, for the tests: depth as numpy.uint16, colour as RGB.
py::array DecodePngForTests(const std::string& path, bool depth) {
  const rgbd::PngKind kind = depth ? rgbd::PngKind::kDepth16 : rgbd::PngKind::kRgb8;
  rgbd::PngSize size;
  std::vector<uint8_t> pixels;
  std::string error;
  if (!rgbd::ReadPngHeader(path, kind, &size, &error) ||
      !rgbd::DecodePng(path, kind, size, &pixels, &error)) {
    throw CaptureError(error, kStatusFailed);
  }
  const auto width = static_cast<int32_t>(size.width);
  const auto height = static_cast<int32_t>(size.height);
  if (depth) {
    auto samples = std::make_unique<uint16_t[]>(pixels.size() / 2);
    std::memcpy(samples.get(), pixels.data(), pixels.size());
    return OwnedArray(std::move(samples), {height, width});
  }
  auto rgb = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * height * 3);
  BgraToRgb(pixels.data(), width * 4, rgb.get(), width, height);
  return OwnedArray(std::move(rgb), {height, width, 3});
}

// A depth array's (width, height), or ValueError when it is not height x width.
std::pair<size_t, size_t> DepthSize(const py::array_t<uint16_t, py::array::c_style>& depth) {
  if (depth.ndim() != 2) throw py::value_error("depth must be height x width");
  return {static_cast<size_t>(depth.shape(1)), static_cast<size_t>(depth.shape(0))};
}

std::pair<size_t, size_t> ColourSize(const py::array_t<uint8_t, py::array::c_style>& colour) {
  if (colour.ndim() != 3 || colour.shape(2) != 3) {
    throw py::value_error("colour must be height x width x 3 (RGB)");
  }
  return {static_cast<size_t>(colour.shape(1)), static_cast<size_t>(colour.shape(0))};
}

// Writes wait for the disk with the GIL released (a lossless recorder's queue may be full), so
// `calls` keeps the writer to one call at a time; it is taken only with the GIL released.
class Recorder {
 public:
  Recorder(const std::string& path, double depthUnitsPerMetre, size_t queueFrames,
           bool dropWhenFull)
      : writer(std::make_unique<RecordingWriter>(
            path, depthUnitsPerMetre, queueFrames,
            dropWhenFull ? recording::WhenFull::kDrop : recording::WhenFull::kWait)) {}

  bool WriteDepth(const py::array_t<uint16_t, py::array::c_style>& depth, double time) {
    const auto [width, height] = DepthSize(depth);
    py::gil_scoped_release release;
    std::lock_guard hold(calls);
    return writer->WriteDepth(depth.data(), width, height, time);
  }

  bool WriteColour(const py::array_t<uint8_t, py::array::c_style>& colour, double time) {
    const auto [width, height] = ColourSize(colour);
    py::gil_scoped_release release;
    std::lock_guard hold(calls);
    return writer->WriteColour(colour.data(), width, height, time);
  }

  bool Write(const Frame& frame) {
    using DepthArray = py::array_t<uint16_t, py::array::c_style>;
    using ColourArray = py::array_t<uint8_t, py::array::c_style>;
    const bool hasDepth = !frame.depth.is_none();
    const bool hasColour = !frame.colour.is_none();
    const DepthArray depth = hasDepth ? frame.depth.cast<DepthArray>() : DepthArray();
    const ColourArray colour = hasColour ? frame.colour.cast<ColourArray>() : ColourArray();
    const auto [depthWidth, depthHeight] =
        hasDepth ? DepthSize(depth) : std::pair<size_t, size_t>();
    const auto [colourWidth, colourHeight] =
        hasColour ? ColourSize(colour) : std::pair<size_t, size_t>();
    const uint16_t* samples = hasDepth ? depth.data() : nullptr;
    const uint8_t* rgb = hasColour ? colour.data() : nullptr;
    py::gil_scoped_release release;
    std::lock_guard hold(calls);
    // Both halves are checked before either is queued: a refused frame leaves nothing behind.
    const double depthStamp = frame.depthRecordingStamp;
    const double colourStamp = frame.colourRecordingStamp;
    if (hasDepth) writer->Check(rgbd::StreamKind::kDepth, depthWidth, depthHeight, depthStamp);
    if (hasColour) {
      writer->Check(rgbd::StreamKind::kColour, colourWidth, colourHeight, colourStamp);
    }
    bool queued = true;
    if (hasDepth) {
      queued = writer->WriteDepth(samples, depthWidth, depthHeight, depthStamp) && queued;
    }
    if (hasColour) {
      queued = writer->WriteColour(rgb, colourWidth, colourHeight, colourStamp) && queued;
    }
    return queued;
  }

  // Raises the recording's failure; Finish does not.
  py::dict Close() { return Counts(true); }
  py::dict Finish() { return Counts(false); }

  std::string Summary() {
    py::gil_scoped_release release;
    std::lock_guard hold(calls);
    return writer->Summary();
  }

 private:
  py::dict Counts(bool raise) {
    RecordingCounts counts;
    {
      py::gil_scoped_release release;
      std::lock_guard hold(calls);
      counts = raise ? writer->Close() : writer->Finish();
    }
    return py::dict(py::arg("depth_written") = counts.depthWritten,
                    py::arg("depth_dropped") = counts.depthDropped,
                    py::arg("colour_written") = counts.colourWritten,
                    py::arg("colour_dropped") = counts.colourDropped);
  }

  std::mutex calls;
  std::unique_ptr<RecordingWriter> writer;
};

#ifdef DEPTHSCOPE_WITH_ROS2
// The clock ClockName names (a frame keeps only the name).
uint32_t ClockOfName(const std::string& name) {
  for (uint32_t clock : {kClockWall, kClockMonotonic, kClockDevice}) {
    if (name == ClockName(clock)) return clock;
  }
  return kClockWall;
}

// depthscope.Publisher: frames as ROS 2 topics (python/frame_publisher.h).
class Publisher {
 public:
  Publisher(const std::string& ns, bool points, const std::optional<std::string>& interface) {
    py::gil_scoped_release release;
    publisher = std::make_unique<FramePublisher>(ns, points, interface.value_or(""));
  }

  bool Send(const Frame& frame) {
    using DepthArray = py::array_t<uint16_t, py::array::c_style>;
    using ColourArray = py::array_t<uint8_t, py::array::c_style>;
    const DepthArray depth = frame.depth.is_none() ? DepthArray() : frame.depth.cast<DepthArray>();
    const ColourArray colour =
        frame.colour.is_none() ? ColourArray() : frame.colour.cast<ColourArray>();
    PublishedFrame published;
    if (!frame.depth.is_none()) {
      const auto [width, height] = DepthSize(depth);
      published.depth = depth.data();
      published.depthWidth = static_cast<uint32_t>(width);
      published.depthHeight = static_cast<uint32_t>(height);
      published.depthTime = frame.depthTime;
      published.depthClock = ClockOfName(frame.depthClock);
      published.depthCalibration = frame.depthCalibration;
    }
    if (!frame.colour.is_none()) {
      const auto [width, height] = ColourSize(colour);
      published.rgb = colour.data();
      published.colourWidth = static_cast<uint32_t>(width);
      published.colourHeight = static_cast<uint32_t>(height);
      published.colourTime = frame.colourTime;
      published.colourClock = ClockOfName(frame.colourClock);
      published.colourCalibration = frame.colourCalibration;
    }
    py::gil_scoped_release release;
    return publisher->Send(published);
  }

  bool WaitForReaders(uint32_t readers, double timeout) {
    py::gil_scoped_release release;
    return publisher->WaitForReaders(
        readers, std::chrono::milliseconds(static_cast<int64_t>(timeout * 1000)));
  }

  void Close() {
    py::gil_scoped_release release;
    publisher->Close();
  }

  std::string Namespace() const { return publisher->Namespace(); }

 private:
  std::unique_ptr<FramePublisher> publisher;
};
#endif

}  // namespace
}  // namespace depthscope::python

PYBIND11_MODULE(depthscope, m) {
  using namespace depthscope::python;
  m.doc() =
      "Depth and colour frames from the depthscope camera runtime, or from recordings, as NumPy "
      "arrays.";
  m.attr("__version__") = DEPTHSCOPE_VERSION;

  // One exception type for the module's life, as pybind11's own registered exceptions are.
  static py::exception<CaptureError> error(m, "Error", PyExc_RuntimeError);
  error.doc() =
      "A failure of the camera runtime or of a recording. str(): the viewer's diagnostic for "
      "the same failure; status: the runtime status (-1 failed, -2 no device offers the "
      "stream).";
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const CaptureError& failure) {
      py::object instance = py::handle(error.ptr())(failure.what());
      instance.attr("status") = failure.status;
      PyErr_SetObject(error.ptr(), instance.ptr());
    }
  });

  py::class_<Frame>(m, "Frame",
                    "One frame. Its arrays own their pixels and stay valid and unchanged "
                    "after later frames.")
      .def_readonly("depth", &Frame::depth,
                    "numpy.uint16, height x width: the depth samples as the runtime gives them "
                    "(millimetres from the camera; a recording's own units), or None")
      .def_readonly("colour", &Frame::colour, "numpy.uint8, height x width x 3, RGB, or None")
      .def_readonly("ir", &Frame::ir,
                    "numpy.uint8 or numpy.uint16, height x width: the infrared picture as the "
                    "camera gives it (16 bits over the whole range), or None without ir=True")
      .def_readonly("depth_time", &Frame::depthTime,
                    "seconds when the depth frame was taken, on depth_clock: a recording's "
                    "stamp, the camera's own time, or when the runtime gives none, the time "
                    "it was fetched")
      .def_readonly("colour_time", &Frame::colourTime,
                    "seconds when the colour frame was taken, on colour_clock")
      .def_readonly("depth_clock", &Frame::depthClock,
                    "the clock of depth_time: 'wall' (since the epoch), 'monotonic' (the "
                    "host's, since boot) or 'device' (the camera's own); '' without depth")
      .def_readonly("colour_clock", &Frame::colourClock,
                    "the clock of colour_time, as depth_clock; '' without colour")
      .def_readonly("ir_time", &Frame::irTime,
                    "seconds when the infrared frame was taken, on ir_clock")
      .def_readonly("ir_clock", &Frame::irClock,
                    "the clock of ir_time, as depth_clock; '' without infrared")
      .def_readonly("index", &Frame::index, "frames delivered before this one")
      .def("points", &Frame::Points,
           "The depth frame's points through its stream's calibration: numpy.float32 N x 3, "
           "metres, x right, y down, z forward, in row-major order of their pixels (samples of "
           "0 left out); as back_project(frame.depth, depth_calibration). ValueError without "
           "depth or a calibration.")
      .def("point_colours", &Frame::PointColours,
           "The colour of each of points()' points: numpy.uint8 N x 3 RGB, from the same spot "
           "of the colour frame when depth is registered to colour, else where the colour "
           "camera sees the point (black where it sees none); None without colour or when the "
           "calibrations do not tell.");

  BindPoints(m);

  py::class_<Camera>(m, "Camera",
                     "Frames from the camera (or, made by open_recording, a recording), one "
                     "pipeline per stream as the viewer drives them. A context manager and an "
                     "iterator; close() releases the pipelines and their sessions.")
      .def(py::init([](const py::object& depth, const py::object& colour, bool ir,
                       const py::object& device, bool alignedDepth) {
             return std::make_unique<Camera>(std::string(), ToStreamMode(depth, "depth"),
                                             ToStreamMode(colour, "colour"), true,
                                             ir ? std::optional(kInfraredSize) : std::nullopt,
                                             ToDeviceSelector(device), alignedDepth);
           }),
           py::arg("depth") = py::make_tuple(320, 240),
           py::arg("colour") = py::make_tuple(640, 480), py::arg("ir") = false,
           py::arg("device") = py::none(), py::arg("aligned_depth") = false,
           "Opens the streams at (width, height) or (width, height, fps); None skips one. "
           "ir=True reads the infrared stream too, at 640 x 480 (frame.ir). device: None (the "
           "first device serving each stream), the index --list-devices counts (from 0 over "
           "every module), or text of the device's name (which carries a serial where there is "
           "one); the streams then come from that device. Raises depthscope.Error with the "
           "viewer's line when there is no runtime, or the device or a mode is not offered "
           "(naming what the devices offer). aligned_depth=True asks the device to lay its "
           "depth on the colour picture's pixels, as the viewer's --aligned-depth: "
           "depth_calibration (and so frame.points()) is then the colour camera's lens at the "
           "depth size, registered; ValueError beside depth=None, colour=None or ir=True, "
           "depthscope.Error naming the device when it cannot.")
      .def(
          "__enter__", [](Camera& camera) -> Camera& { return camera; },
          py::return_value_policy::reference)
      .def("__exit__", [](Camera& camera, const py::args&) { camera.Close(); })
      .def(
          "__iter__", [](Camera& camera) -> Camera& { return camera; },
          py::return_value_policy::reference)
      .def("__next__", &Camera::Next,
           "The next frame, waiting for it with the GIL released; while the device is lost, "
           "waits on. StopIteration at a recording's end or once closed.")
      .def("read", &Camera::Read,
           "The next frame, or None when there is none this time (device lost, a failed read) "
           "or at the end (then `ended` is True).")
      .def_property_readonly("device_lost", &Camera::DeviceLost,
                             "the last fetch found the device lost; false again once restored")
      .def_property_readonly("ended", &Camera::Ended, "a recording's end was reached")
      .def_property_readonly(
          "depth_calibration",
          [](const Camera& camera) { return CalibrationObject(camera.depthCalibration); },
          "the depth stream's Calibration (its unit the recording's depth scale when it names "
          "none), or None: not read, or the runtime cannot tell")
      .def_property_readonly(
          "colour_calibration",
          [](const Camera& camera) { return CalibrationObject(camera.colourCalibration); },
          "the colour stream's Calibration, or None")
      .def_property_readonly(
          "controls", [](Camera& camera) { return CameraControls(camera); }, py::keep_alive<0, 1>(),
          "the device's camera controls by name: controls['exposure'] reads, "
          "controls['exposure'] = 20 sets (KeyError for a control the device lacks, ValueError "
          "naming the range for a value it does not take); iterable, keys(), range(name), "
          "info(name)")
      .def("close", &Camera::Close, "Stops and releases everything; later calls do nothing.");

  py::class_<CameraControls>(m, "Controls",
                             "A camera's controls by name (runtime/camera_controls.h): "
                             "auto_exposure, exposure (ms), gain, auto_white_balance, projector, "
                             "tilt (degrees), led, as far as the device has them.")
      .def("__getitem__", &CameraControls::Get, py::arg("name"))
      .def("__setitem__", &CameraControls::Set, py::arg("name"), py::arg("value"))
      .def("__contains__", &CameraControls::Contains, py::arg("name"))
      .def("__iter__", [](CameraControls& controls) { return py::iter(controls.Keys()); })
      .def("__len__", [](CameraControls& controls) { return py::len(controls.Keys()); })
      .def("keys", &CameraControls::Keys, "the names of the controls the device has")
      .def("range", &CameraControls::Range, py::arg("name"),
           "(minimum, maximum) of a control; KeyError for one the device lacks")
      .def("info", &CameraControls::Info, py::arg("name"),
           "a control's kind ('bool', 'integer', 'real'), minimum, maximum, step, default and "
           "unit");

  m.def("open_recording", &OpenRecording, py::arg("path"), py::arg("depth") = kRecordedSize,
        py::arg("colour") = kRecordedSize, py::arg("realtime") = true,
        "A Camera over a recording the viewer plays (an RGB-D folder, an OpenNI2 .oni file, a "
        "Kinect dump folder), at its recorded pace unless realtime is False; iteration ends at "
        "its end. Each stream comes at the recording's own size ('recorded', the default), or "
        "at (width, height): a 640x480 recording read at (320, 240) gives every other sample; "
        "None skips it. Raises depthscope.Error with the viewer's line for a path it would "
        "refuse.");

  m.def("list_devices", &ListDevicesAsData,
        "The capture modules, their devices and the devices' stream profiles, as the viewer's "
        "--list-devices lists them: a list of {'index', 'name', 'devices': [{'index', 'name', "
        "'streams': [{'index', 'type', 'profiles': [{'format', 'format_name', 'width', "
        "'height', 'fps'}]}]}]}.");

#ifdef DEPTHSCOPE_WITH_ROS2
  py::class_<Publisher>(m, "Publisher",
                        "Frames published as ROS 2 topics over DDS, as the viewer's --publish "
                        "does: NAMESPACE/depth/image_raw (16UC1, millimetres), "
                        "NAMESPACE/color/image_raw (rgb8), their camera_info and, with "
                        "points=True, NAMESPACE/depth/points. A context manager; close() ends "
                        "the topics.")
      .def(py::init<const std::string&, bool, const std::optional<std::string>&>(),
           py::arg("namespace"), py::arg("points") = false, py::arg("interface") = py::none(),
           "Starts DDS on $ROS_DOMAIN_ID, on the loopback interface only unless interface names "
           "one or ROS_AUTOMATIC_DISCOVERY_RANGE=SUBNET; $CYCLONEDDS_URI wins over these. "
           "Raises depthscope.Error with the viewer's line for a bad namespace, interface or "
           "setting.")
      .def("send", &Publisher::Send, py::arg("frame"),
           "Publishes the frame's depth and colour (with camera_info from its calibrations), "
           "stamped with depth_time and colour_time; False once closed.")
      .def("wait_for_readers", &Publisher::WaitForReaders, py::arg("readers") = 1,
           py::arg("timeout") = 10.0,
           "Waits, the GIL released, until `readers` readers subscribe to each topic, at most "
           "`timeout` seconds; whether they did. Frames sent before a reader subscribed are "
           "not sent to it.")
      .def_property_readonly("namespace", &Publisher::Namespace,
                             "the namespace published under, without a leading slash")
      .def("close", &Publisher::Close, "Ends the topics; later sends return False.")
      .def(
          "__enter__", [](Publisher& publisher) -> Publisher& { return publisher; },
          py::return_value_policy::reference)
      .def("__exit__", [](Publisher& publisher, const py::args&) { publisher.Close(); });
#endif

  py::class_<Recorder>(m, "Recorder",
                       "Writes a recording folder, the layout the viewer's --record writes and "
                       "open_recording plays. A context manager. A frame it cannot keep is "
                       "refused at the call (ValueError, depthscope.Error) with nothing of it "
                       "queued; a failure while writing (a full disk) comes after frames were "
                       "acknowledged, and is raised by the next call and by close().")
      .def(py::init<const std::string&, double, size_t, bool>(), py::arg("path"),
           py::arg("depth_units_per_metre") = 1000.0, py::arg("queue_frames") = 8,
           py::arg("drop_when_full") = false,
           "Refuses a path the viewer's --record refuses (depthscope.Error), and units that are "
           "not finite and positive or a queue_frames outside 1 to 1024 (ValueError). Each "
           "stream is written on a thread of its own through a queue of queue_frames frames; "
           "a write to a full queue waits for the disk (with the GIL released), so nothing is "
           "dropped, unless drop_when_full is True: then it drops the frame and returns False, "
           "as the viewer's recorder does for a live camera.")
      .def("write", &Recorder::Write, py::arg("frame"),
           "Queues a Frame's depth and colour, both checked first, each under its time when that "
           "is on the wall clock (a recording played keeps its stamps), else the time it was "
           "fetched; False when a frame was dropped (queue full, with drop_when_full).")
      .def("write_depth", &Recorder::WriteDepth, py::arg("depth").noconvert(), py::arg("time"),
           "Queues a numpy.uint16 height x width frame taken at time (s); False when dropped "
           "(queue full, with drop_when_full). Each side is 1 to 8192 (what playback reads). Files "
           "are named by "
           "their times to the microsecond, which must rise: a time whose name is not after "
           "the stream's last frame's is refused (ValueError), as is one that is not finite.")
      .def("write_colour", &Recorder::WriteColour, py::arg("colour").noconvert(), py::arg("time"),
           "Queues a numpy.uint8 height x width x 3 RGB frame, as write_depth.")
      .def("close", &Recorder::Close,
           "Writes what is queued and finishes: {'depth_written', 'depth_dropped', "
           "'colour_written', 'colour_dropped'}; later calls give the same. When the recording "
           "failed, raises depthscope.Error with the failure and the summary instead, at every "
           "call.")
      .def_property_readonly("summary", &Recorder::Summary,
                             "the recorder's summary line, once closed")
      .def(
          "__enter__", [](Recorder& recorder) -> Recorder& { return recorder; },
          py::return_value_policy::reference)
      // close(), unless an exception is on its way out already: that one is left to propagate.
      .def("__exit__", [](Recorder& recorder, const py::args& args) {
        if (args.empty() || args[0].is_none()) {
          recorder.Close();
        } else {
          recorder.Finish();
        }
      });

  py::module_ testing = m.def_submodule("_testing", "For depthscope's own tests; not an API.");
  testing.def("decode_png", &DecodePngForTests, py::arg("path"), py::arg("depth"),
              "Decodes a recording's PNG with the playback's reader: depth as numpy.uint16 "
              "height x width, colour as numpy.uint8 height x width x 3 (RGB).");
}
