// The fake's own promises that other tests build on: wait semantics, lock rules, counting.
#include "tests/support/fake_runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/runtime_ref.h"

namespace depthscope::fake {
namespace {

// Builds the smallest useful setup: one module, one device and one depth stream, so the stream's
// path is always "m0.d0.s0". With the default empty `reads`, each read succeeds and hands out an
// image and an incomplete sync point.
RuntimeSetup OneDepthStream(std::vector<ReadAnswer> reads = {}) {
  return {.modules = {{.name = u"mod",
                       .devices = {{.name = u"cam",
                                    .streams = {{.imageType = kImageTypeDepth,
                                                 .profiles = {Profile(320, 240, kFormatDepth)},
                                                 .reads = std::move(reads)}}}}}}};
}

// Opens stream m0.d0.s0 of a runtime made by OneDepthStream.
struct Opened {
  // Members are destroyed in reverse order of declaration, so the stream goes first and the
  // session last. Keep parents declared above their children.
  RuntimeRef<CamSession> session;
  RuntimeRef<CamCapture> module;
  RuntimeRef<CamCapture::Device> device;
  RuntimeRef<CamCapture::VideoStream> stream;

  // CreateSession gives a reference the caller must release, and `session` takes it over.
  // GoogleTest's ASSERT macros return from the function and cannot be used in a constructor, so
  // the steps use EXPECT and later ones still run after a failure.
  explicit Opened(FakeRuntime& runtime) : session(runtime.CreateSession()) {
    // The zeroed template matches the sole module: group 0 accepts any group and an empty subgroup
    // asks for no bits. Index 0 then fills `desc`, which CreateModule needs.
    ModuleDescription templ{}, desc{};
    EXPECT_EQ(session->QueryModuleDescription(&templ, 0, &desc), 0);
    EXPECT_EQ(session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture,
                                    reinterpret_cast<void**>(module.put())),
              0);
    EXPECT_EQ(module->CreateDevice(0, device.put()), 0);
    EXPECT_EQ(
        device->CreateStream(0, kInterfaceVideoStream, reinterpret_cast<void**>(stream.put())), 0);
  }
};

TEST(FakeRuntime, PollGivesNotCompleteUntilTheTestCompletesTheRead) {
  FakeRuntime runtime(OneDepthStream());
  {
    // The inner scope drops all references before LiveObjects is read; the session counts too, so
    // checking inside it could not give 0.
    Opened o(runtime);
    RuntimeRef<CamImage> image;
    RuntimeRef<CamScheduler::SyncPoint> sync;
    ASSERT_EQ(o.stream->ReadStreamAsync(image.put(), sync.put()), 0);
    ASSERT_TRUE(image && sync);
    EXPECT_EQ(sync->Wait(kWaitPoll), kStatusNotComplete);
    // The null comes first so that the real point sits at index 1, which tells a list position
    // apart from a count of non-null entries.
    CamScheduler::SyncPoint* list[2] = {nullptr, sync.get()};
    EXPECT_EQ(sync->WaitMany(2, list, 0, 0, nullptr, kWaitPoll), kStatusNotComplete);
    runtime.CompleteRead(0, kStatusSuccess);
    EXPECT_EQ(sync->Wait(kWaitPoll), kStatusSuccess);
    EXPECT_EQ(sync->WaitMany(2, list, 0, 0, nullptr, kWaitPoll), kStatusSuccess);
    // Starts at -1, which is no valid position, so an index left unwritten would fail the check.
    int32_t index = -1;
    EXPECT_EQ(sync->WaitMany(2, list, 0, 0, &index, kWaitPoll), kStatusSuccess);
    EXPECT_EQ(index, 1);  // the null entry is skipped, not reported
  }
  EXPECT_EQ(runtime.LiveObjects(), 0);
  EXPECT_TRUE(runtime.Faults().empty());
}

TEST(FakeRuntime, WaitManyOverAListWithoutPointsIsANullArgument) {
  FakeRuntime runtime(OneDepthStream());
  Opened o(runtime);
  RuntimeRef<CamImage> image;
  RuntimeRef<CamScheduler::SyncPoint> sync;
  ASSERT_EQ(o.stream->ReadStreamAsync(image.put(), sync.put()), 0);
  // `sync` serves only as the object to call WaitMany on; its own pending read is not in the list
  // and must not affect the answer.
  CamScheduler::SyncPoint* list[2] = {nullptr, nullptr};
  EXPECT_EQ(sync->WaitMany(2, list, 0, 0, nullptr, kWaitPoll), kStatusNullArgument);
  // With no points, even an endless wait has to return at once; blocking here would hang the test.
  EXPECT_EQ(sync->WaitMany(0, list, 0, 0, nullptr, kWaitForever), kStatusNullArgument);
}

TEST(FakeRuntime, BlockingWaitsReturnOnceAnotherThreadCompletes) {
  FakeRuntime runtime(OneDepthStream());
  Opened o(runtime);
  RuntimeRef<CamImage> image;
  RuntimeRef<CamScheduler::SyncPoint> sync;
  ASSERT_EQ(o.stream->ReadStreamAsync(image.put(), sync.put()), 0);
  // The completion may land before or after Wait starts. Both orders pass, because a completed
  // point keeps its status.
  std::thread completer([&] { runtime.CompleteRead(0, kStatusDeviceLost); });
  EXPECT_EQ(sync->Wait(kWaitForever), kStatusDeviceLost);
  completer.join();

  RuntimeRef<CamImage> image2;
  RuntimeRef<CamScheduler::SyncPoint> sync2;
  ASSERT_EQ(o.stream->ReadStreamAsync(image2.put(), sync2.put()), 0);
  // Index 1, since read indexes run across the whole runtime and the first read above took 0.
  std::thread completer2([&] { runtime.CompleteRead(1, kStatusSuccess); });
  CamScheduler::SyncPoint* list[1] = {sync2.get()};
  EXPECT_EQ(sync2->WaitMany(1, list, 0, 0, nullptr, kWaitForever), kStatusSuccess);
  completer2.join();
}

// What tests build on to complete a read only once the code under test waits for it: a
// blocked waiter is seen, a poll or a wait on a completed read is not.
TEST(FakeRuntime, ABlockedWaiterIsSeenAndAPollIsNot) {
  FakeRuntime runtime(OneDepthStream());
  Opened o(runtime);
  RuntimeRef<CamImage> image;
  RuntimeRef<CamScheduler::SyncPoint> sync;
  ASSERT_EQ(o.stream->ReadStreamAsync(image.put(), sync.put()), 0);
  EXPECT_EQ(sync->Wait(kWaitPoll), kStatusNotComplete);
  // A false result comes only after the full limit, so this line costs about 50 ms.
  EXPECT_FALSE(runtime.AwaitBlockedWaiter(std::chrono::milliseconds(50)));
  std::thread completer([&] {
    // Holds the completion back until the main thread is blocked in the Wait below. The 60 seconds
    // are spent only on failure, and as EXPECT does not return, the read is still completed and
    // the main thread is freed.
    EXPECT_TRUE(runtime.AwaitBlockedWaiter(std::chrono::seconds(60)));
    runtime.CompleteRead(0, kStatusSuccess);
  });
  EXPECT_EQ(sync->Wait(kWaitForever), kStatusSuccess);
  completer.join();
  EXPECT_EQ(sync->Wait(kWaitForever), kStatusSuccess);  // complete: nothing blocks
  EXPECT_FALSE(runtime.AwaitBlockedWaiter(std::chrono::milliseconds(50)));
}

TEST(FakeRuntime, ScriptedReadStatusesInOrderThenSuccess) {
  FakeRuntime runtime(OneDepthStream(
      {{.status = kStatusDeviceLost}, {.status = -7, .handOutOnFailure = true}, {.status = 0}}));
  {
    Opened o(runtime);
    RuntimeRef<CamImage> image;
    RuntimeRef<CamScheduler::SyncPoint> sync;
    // Without handOutOnFailure a failed read leaves both references empty.
    EXPECT_EQ(o.stream->ReadStreamAsync(image.put(), sync.put()), kStatusDeviceLost);
    EXPECT_FALSE(image);
    EXPECT_FALSE(sync);
    EXPECT_EQ(o.stream->ReadStreamAsync(image.put(), sync.put()), -7);
    ASSERT_TRUE(image && sync);
    EXPECT_EQ(sync->Wait(kWaitPoll), -7);  // handed out already complete
    ImagePlanes planes{};
    EXPECT_EQ(image->LockImageData(kAccessRead, 0, 0, &planes), -7);  // the failed read's status
    // Both references still hold the second read's objects here, so the final count of 0 also
    // depends on those being released when put() is reused.
    EXPECT_EQ(o.stream->ReadStreamAsync(image.put(), sync.put()), 0);
    // The three scripted answers are used up by now, so the queued one answers the fourth read and
    // the fifth falls back to success.
    runtime.QueueRead("m0.d0.s0", {.status = kStatusNothingFurther});
    EXPECT_EQ(o.stream->ReadStreamAsync(image.put(), sync.put()), kStatusNothingFurther);
    EXPECT_EQ(o.stream->ReadStreamAsync(image.put(), sync.put()), 0);  // script used up
  }
  EXPECT_EQ(runtime.LiveObjects(), 0);
}

TEST(FakeRuntime, ImagesLockOnlyAfterCompletionAndAsScripted) {
  FakeRuntime runtime(OneDepthStream({{}, {.lockStatus = -9}}));
  Opened o(runtime);
  // The null profile is refused and none is set afterwards, so the 320 and kFormatDepth checked
  // below come from the stream's one listed profile.
  ASSERT_EQ(o.stream->SetProfile(nullptr), kStatusNullArgument);
  RuntimeRef<CamImage> image;
  RuntimeRef<CamScheduler::SyncPoint> sync;
  ASSERT_EQ(o.stream->ReadStreamAsync(image.put(), sync.put()), 0);
  ImagePlanes planes{};
  // Locking too early is refused and also recorded as a fault, the one counted at the end.
  EXPECT_EQ(image->LockImageData(kAccessRead, 0, 0, &planes), kStatusNotComplete);
  runtime.CompleteRead(0, kStatusSuccess);
  ImageInfo info{};
  EXPECT_EQ(image->QueryImageInfo(&info), 0);
  EXPECT_EQ(info.width, 320u);
  EXPECT_EQ(info.format, kFormatDepth);
  // Asking for a format other than the image's own fails without taking a lock, so LockedImages is
  // 1, not 2, after the next call.
  EXPECT_EQ(image->LockImageData(kAccessRead, 0, kFormatColorBgra, &planes), kStatusUnsupported);
  ASSERT_EQ(image->LockImageData(kAccessRead, 0, 0, &planes), 0);
  // 320 pixels per row at 2 bytes each give a pitch of 640.
  EXPECT_EQ(planes.pitches[0], 640);
  EXPECT_NE(planes.planes[0], nullptr);
  EXPECT_EQ(runtime.LockedImages(), 1);
  EXPECT_EQ(image->UnlockImageData(&planes), 0);
  EXPECT_EQ(runtime.LockedImages(), 0);

  ASSERT_EQ(o.stream->ReadStreamAsync(image.put(), sync.put()), 0);
  runtime.CompleteRead(1, kStatusSuccess);
  // The read itself completed with success, so -9 can only come from the scripted lockStatus.
  EXPECT_EQ(image->LockImageData(kAccessRead, 0, 0, &planes), -9);
  // Three locks failed in this test, but the unsupported format and the scripted -9 are ordinary
  // answers and add no fault.
  EXPECT_EQ(runtime.Faults().size(), 1u);  // the lock before completion
}

}  // namespace
}  // namespace depthscope::fake
