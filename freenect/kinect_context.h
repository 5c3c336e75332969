// One libfreenect context for the whole process: the Kinects it found, the devices opened,
// and the event thread that runs libfreenect's event loop and hands its frames to the reads
// waiting for them.
//
// One per process because a Kinect can be claimed once, while the viewer opens its depth and
// colour streams through two sessions; every session of the back end shares it (Shared()).
//
// Threads: libfreenect is called only on the event thread, except freenect_init and the
// listing in the constructor and freenect_shutdown in the destructor, when no event thread
// runs. Frames arrive in libfreenect's callbacks on the event thread, which completes the
// reads there. Every other member runs on the caller's thread.
//
// Frames: a frame that finds a read waiting completes it; otherwise it is kept (one per stream,
// in a buffer made when the stream starts) for the next read, which completes at once, and a
// later frame replaces it, as a camera that does not wait.
//
// The replay stand-in (FAKENECT_PATH) plays its dump one INDEX.txt line per
// freenect_process_events and, past the last line, prints a warning on standard output. Its
// lines are counted up front, so that the event thread calls it only while lines remain; after
// the last line, reads complete with -3. A line of a started stream whose kept frame is still
// unread waits for that read, unless a read of another stream waits behind it: the dump's frames
// are not lost to a slow reader, and a reader that waits for another stream's frame first (the
// viewer reads colour after depth) does not stall the replay.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <libfreenect.h>

#include "freenect/disparity_model.h"
#include "freenect/freenect_library.h"
#include "freenect/kinect_calibration.h"
#include "freenect/kinect_clock.h"
#include "provider_kit/provider_kit.h"

namespace depthscope::freenect {

// kColour and kIr share the Kinect's one video channel: one of them at a time.
enum class KinectStream : uint8_t { kColour = 0, kDepth = 1, kIr = 2 };

class KinectContext {
 public:
  // The process's context, made (blocking: freenect_init, USB enumeration) when none lives.
  static std::shared_ptr<KinectContext> Shared();

  // Made through Shared(). When freenect_init fails, or the replay library has no dump to play
  // (FAKENECT_PATH unset: it would exit the process), the context simply has no devices.
  KinectContext();
  // Stops the event thread, the streams and the devices, and shuts libfreenect down.
  ~KinectContext();
  KinectContext(const KinectContext&) = delete;
  KinectContext& operator=(const KinectContext&) = delete;

  // The Kinects found when the context was made; never blocks.
  int32_t DeviceCount() const { return static_cast<int32_t>(devices_.size()); }
  // Empty when the library cannot tell (the replay stand-in).
  const std::string& Serial(int32_t device) const { return devices_[device]->serial; }
  // Whether the library offers each stream's mode (depth: millimetres or raw 11-bit at 640x480,
  // colour: RGB at 640x480, infrared: 10-bit or else 8-bit at 640x488; the replay library
  // lists no infrared).
  bool Offers(KinectStream stream) const;
  // The geometry the open `device` gave in its registration data; none from the replay
  // stand-in, or before the device was opened.
  std::optional<ZeroPlane> ZeroPlaneOf(int32_t device) const;
  // Whether infrared comes in 10 bits (given as 16-bit grey) rather than 8.
  bool InfraredIn10Bits() const { return irMode_.video_format == FREENECT_VIDEO_IR_10BIT; }
  // Whether depth comes in millimetres from the device (otherwise raw, through the table).
  bool DepthInMillimetres() const { return depthMode_.depth_format == FREENECT_DEPTH_MM; }
  // Whether the library offers registered depth (millimetres on the colour camera's grid) at
  // 640x480; the replay library lists none.
  bool OffersRegisteredDepth() const;
  // Asks for registered depth on `device` (false: the depth camera's own), for as long as its
  // depth stream is claimed: a running depth stream restarts in the mode (a frame kept from the
  // other mode is dropped), a stream started later starts in it, and freeing the depth stream
  // turns it off. Blocks until the event thread has switched. Only where OffersRegisteredDepth().
  void SetDepthRegistered(int32_t device, bool registered);
  // Whether `device` gives registered depth now; never blocks.
  bool DepthRegistered(int32_t device) const;

  // Whether the open `device` has its motor (tilt, LED), and whether the library sets the
  // colour camera's flags; never block.
  bool HasMotor(int32_t device) const;
  bool SetsCameraFlags() const { return library_.setFlag != nullptr; }
  // The motor's tilt in degrees, the LED (a freenect_led_options value), a colour camera flag
  // on or off. Each blocks until the event thread has called libfreenect: 0; -202 while the
  // device is lost; -1 when libfreenect fails; -102 when the library or device lacks it.
  CamStatus SetTilt(int32_t device, double degrees);
  CamStatus SetLed(int32_t device, int led);
  CamStatus SetFlag(int32_t device, freenect_flag flag, bool on);

  // Opens `device` once (later calls share it); blocks until the event thread has opened it.
  // -202 when it cannot be opened (unplugged, claimed by another process).
  CamStatus OpenDevice(int32_t device);
  // Claims `stream` of an open device for one stream object: kStatusFailed when it is taken,
  // or when the other stream of the video channel (colour, infrared) is.
  CamStatus ClaimStream(int32_t device, KinectStream stream);
  // Starts a claimed stream; blocks until the event thread has started it.
  void StartStream(int32_t device, KinectStream stream);
  // Stops and frees a claimed stream; its waiting reads complete with -3 first. Blocks until
  // the event thread has stopped it.
  void StopStream(int32_t device, KinectStream stream);
  // Reader's thread, allocates nothing: queues the read for the stream's next frame. -202
  // while the device is lost (the event thread then looks for it again); after the end of a
  // replayed dump the read completes at once with -3.
  CamStatus BeginRead(int32_t device, KinectStream stream, kit::PendingRead& read);

 private:
  struct Sink {
    kit::ReadQueue reads;
    bool claimed = false;
    bool started = false;
    std::vector<uint8_t> kept;  // a full frame as libfreenect gave it; sized at the start
    CaptureTime keptTime{};     // when the kept frame was taken
    bool holdsFrame = false;    // `kept` holds a frame no read has taken
  };
  struct Device {
    KinectContext* context = nullptr;
    int32_t index = 0;
    std::string serial;
    freenect_device* handle = nullptr;  // the event thread's
    bool open = false;                  // guarded by mutex_, as are the fields below
    bool lost = false;
    bool motor = false;  // the open device has its motor
    std::optional<ZeroPlane> zeroPlane;
    bool depthRegistered = false;  // registered depth asked for
    std::array<Sink, 3> sinks;     // by KinectStream
    KinectClock clock;             // the event thread's
  };

  // Runs `work` on the event thread and waits for it.
  void RunOnEventThread(const std::function<void()>& work);
  // The event thread.
  void EventLoop();
  // Under mutex_: whether the event loop has a reason to call libfreenect now.
  bool ShouldProcessLocked() const;
  // Fills `read` from a frame as libfreenect gives it, at the read's profile; `registered`:
  // a depth frame of the registered mode. Under mutex_ or on the event thread.
  void Fill(const kit::PendingRead& read, KinectStream stream, bool registered,
            const void* data) const;
  // Event thread: the depth mode `device` asks for now.
  const freenect_frame_mode& DepthModeOf(const Device& device) const;
  // Event thread: one round of libfreenect's event processing.
  int ProcessEvents();
  // Event thread, mutex_ not held: opens a device and prepares its modes; false when it
  // cannot be opened.
  bool OpenHandle(Device& device);
  // Runs `call` with the open device's handle on the event thread: its status, or -202 while
  // the device is lost.
  CamStatus CallWithHandle(int32_t device, const std::function<int(freenect_device*)>& call);
  // Event thread, mutex_ not held: closes a lost device and opens it again with its streams.
  void Reconnect(Device& device);
  // Event thread: starts the video channel in the mode of `stream` (colour or infrared).
  void StartVideo(Device& device, KinectStream stream);
  // Event thread (libfreenect's callbacks): the frame in `data` into the stream's oldest read.
  static void OnDepth(freenect_device* handle, void* data, uint32_t timestamp);
  // The video channel's frames: colour's, or infrared's while the infrared stream runs.
  static void OnVideo(freenect_device* handle, void* data, uint32_t timestamp);
  void Deliver(Device& device, KinectStream stream, const void* data, uint32_t ticks);
  // Completes every waiting read of every device with `status`; `lock` holds mutex_ and is
  // released while completing.
  void FinishAll(std::unique_lock<std::mutex>& lock, CamStatus status);

  const FreenectLibrary library_;
  const DisparityTable table_;
  freenect_context* context_ = nullptr;
  freenect_frame_mode depthMode_{};
  freenect_frame_mode registeredMode_{};
  freenect_frame_mode colourMode_{};
  freenect_frame_mode irMode_{};
  std::vector<std::unique_ptr<Device>> devices_;
  // The replayed dump's line types, in order (replay stand-in only).
  std::vector<char> replayLines_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<const std::function<void()>*, bool*>> tasks_;  // guarded by mutex_
  size_t replayNext_ = 0;                                              // guarded by mutex_
  bool ended_ = false;                                                 // guarded by mutex_
  bool reconnectWanted_ = false;                                       // guarded by mutex_
  bool quitting_ = false;                                              // guarded by mutex_
  std::thread eventThread_;  // last: starts after everything above is made
};

}  // namespace depthscope::freenect
