// A scripted camera runtime for tests: every runtime interface the system calls, answering
// from a description given as data, logging the calls made and counting live objects.
//
// Describing a runtime: modules hold devices, devices hold streams, streams hold profiles in
// their enumeration order. Every answer not scripted is success.
//
//   fake::FakeRuntime runtime({.modules = {{
//       .name = u"mod0",
//       .devices = {{.name = u"cam A",
//                    .streams = {{.imageType = kImageTypeDepth,
//                                 .profiles = {fake::Profile(320, 240, kFormatDepth)}},
//                                {.imageType = kImageTypeColor,
//                                 .profiles = {fake::Profile(640, 480, 0x10001)},
//                                 .setProfileStatus = -5}}}}}}});
//   RuntimeRef<CamSession> session(runtime.CreateSession());
//
// Modules match a template as the runtime promises: equal groups (template group 0 matches
// any) and the module's subgroup bits holding all of the template's. Module, device and
// stream names in the log are paths: "m0", "m0.d1", "m0.d1.s0".
//
// Scripting reads: a video stream answers its n-th ReadStreamAsync with `reads[n]` (success
// once the list is used up; QueueRead appends at run time). A read that hands out objects
// gives a new image and a new sync point; the sync point stays incomplete until the test
// calls CompleteRead(readIndex, status) (readIndex counts the reads of the whole runtime
// that handed out a sync point, from 0). Before that, Wait(0) gives -303; Wait(-1) and
// WaitMany with timeout -1 block until another thread completes the read. The image's
// LockImageData gives -303 before completion and the read's status when it completed
// negative, as the real runtime does.
//
// Checking: Log() lists every call as "Operation(path, args)" (trace calls as
// "BeginTrace(name)", "EndTrace()", "TraceMessage(text|parameter)", releases as
// "Release(path)", images "image#n" and sync points "sync#n"); LogMatching(prefix) filters
// it; Faults() lists misuse the fake noticed (releasing a trace view, unlocking an image not
// locked, setting a profile the stream does not offer, ...). LiveObjects() counts runtime
// objects not yet released, the session included: it must reach 0 once the test released
// everything.
//
// Threads: every object may be used from any thread; the fake serialises calls on one mutex.
// Objects stay valid after the FakeRuntime is destroyed (they share its state).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/cam_interfaces.h"

namespace depthscope::fake {

// A profile with the fields the system reads; the rest zero.
VideoProfile Profile(uint32_t width, uint32_t height, uint32_t format, float frameRate = 30.0f);

// The answer to one VideoStream::ReadStreamAsync call and the behaviour of its image.
struct ReadAnswer {
  CamStatus status = kStatusSuccess;
  // With a negative status: whether an image and a sync point are handed out anyway (the
  // sync point then is already complete with `status`).
  bool handOutOnFailure = false;
  CamStatus queryInfoStatus = kStatusSuccess;  // QueryImageInfo's answer
  CamStatus lockStatus = kStatusSuccess;       // negative: LockImageData fails with it
  CamStatus unlockStatus = kStatusSuccess;     // UnlockImageData's answer
  uint32_t format = 0;                         // image format; 0: the stream's current one
  uint8_t fillByte = 0;                        // every byte of the pixel data
};

struct StreamSetup {
  uint32_t interfaceId = kInterfaceVideoStream;
  uint32_t imageType = kImageTypeDepth;
  std::vector<VideoProfile> profiles;             // enumeration order
  CamStatus createStatus = kStatusSuccess;        // Device::CreateStream
  CamStatus setProfileStatus = kStatusSuccess;    // SetProfile (else: 0 for a listed profile)
  CamStatus queryCurrentStatus = kStatusSuccess;  // QueryProfile(kCurrentProfile)
  std::vector<ReadAnswer> reads;                  // answers of successive reads
};

struct DeviceSetup {
  std::u16string name;
  std::vector<StreamSetup> streams;
  CamStatus createStatus = kStatusSuccess;       // CamCapture::CreateDevice
  std::map<int32_t, float> properties;           // QueryProperty; unlisted labels fail
  CamStatus setPropertyStatus = kStatusSuccess;  // SetProperty (stores the value on 0)
};

struct ModuleSetup {
  std::u16string name;
  uint32_t group = 4;
  uint32_t subgroup = 2;
  std::vector<DeviceSetup> devices;
  CamStatus createStatus = kStatusSuccess;  // CamSession::CreateModule
};

struct RuntimeSetup {
  std::vector<ModuleSetup> modules;
  bool hasTrace = true;  // false: CastInterface(kInterfaceTrace) gives null
  CamStatus createSchedulerStatus = kStatusSuccess;
};

struct State;

class FakeRuntime {
 public:
  explicit FakeRuntime(RuntimeSetup setup);
  FakeRuntime(const FakeRuntime&) = delete;
  FakeRuntime& operator=(const FakeRuntime&) = delete;
  ~FakeRuntime();

  // A new session reference; the caller releases it.
  CamSession* CreateSession();

  // Appends an answer for the next unscripted read of stream `path` ("m0.d0.s0").
  void QueueRead(const std::string& path, ReadAnswer answer);
  // Reads that handed out a sync point so far.
  size_t ReadCount() const;
  // Completes the sync point of read `readIndex` with `status` and wakes its waiters.
  void CompleteRead(size_t readIndex, CamStatus status);
  bool ReadCompleted(size_t readIndex) const;
  // Blocks until some thread is blocked in Wait or WaitMany (timeout other than 0) on a read
  // not yet complete (true), or `limit` passes (false): a test completes a read only once the
  // code under test is seen waiting for it, instead of sleeping and hoping it got there.
  bool AwaitBlockedWaiter(std::chrono::milliseconds limit) const;
  // Images locked and not unlocked.
  int LockedImages() const;

  std::vector<std::string> Log() const;
  std::vector<std::string> LogMatching(std::string_view prefix) const;
  size_t CountMatching(std::string_view prefix) const;
  void ClearLog();
  std::vector<std::string> Faults() const;
  int LiveObjects() const;

 private:
  std::shared_ptr<State> state_;
};

// UTF-8 form of a UTF-16 string, for logs and messages.
std::string ToUtf8(std::u16string_view text);

}  // namespace depthscope::fake
