// Kinects of several cameras in one process, on the stand-in libfreenect (unpluggable_kinect.c,
// loaded through LD_LIBRARY_PATH by CTest, with its second Kinect: UNPLUGGABLE_KINECT_DEVICES=2,
// set here before the first session makes the context): libfreenect
// serves a process once, so every session, device and stream shares one context. The replay
// library cannot show this: it offers one device, and it plays its dump once per process
// whatever the contexts, so a second context would go unseen there.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "freenect/freenect.h"
#include "runtime/cam_interfaces.h"
#include "runtime/runtime_ref.h"

namespace depthscope::kinecttest {
namespace {

constexpr int32_t kColourStream = 0;
constexpr int32_t kDepthStream = 1;

// The stand-in's counts of contexts, found in the libfreenect the back end loaded.
struct Contexts {
  int (*made)() = nullptr;
  int (*alive)() = nullptr;
};

Contexts FindContexts() {
  Contexts c;
  void* library = dlopen("libfreenect.so.0.5", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return c;
  c.made = reinterpret_cast<int (*)()>(dlsym(library, "unpluggable_kinect_contexts_made"));
  c.alive = reinterpret_cast<int (*)()>(dlsym(library, "unpluggable_kinect_contexts_alive"));
  return c;
}

// A session, its capture module and its device `index`: what one pipeline of a camera holds.
struct Opened {
  RuntimeRef<CamSession> session;
  RuntimeRef<CamCapture> capture;
  RuntimeRef<CamCapture::Device> device;
};

void Open(int32_t index, Opened* out) {
  ASSERT_EQ(::setenv("UNPLUGGABLE_KINECT_DEVICES", "2", 1), 0);
  CamSession* made = nullptr;
  ASSERT_EQ(CamSession_Create(&made), kStatusSuccess);
  out->session.reset(made);
  ModuleDescription templ{};
  templ.group = 4;
  templ.subgroup = 2;
  ModuleDescription desc{};
  ASSERT_EQ(out->session->QueryModuleDescription(&templ, 0, &desc), kStatusSuccess);
  void* module = nullptr;
  ASSERT_EQ(
      out->session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture, &module),
      kStatusSuccess);
  out->capture.reset(static_cast<CamCapture*>(module));
  ASSERT_EQ(out->capture->CreateDevice(index, out->device.put()), kStatusSuccess);
}

CamStatus MakeStream(Opened& opened, int32_t stream, RuntimeRef<CamCapture::VideoStream>* out) {
  void* made = nullptr;
  const CamStatus status = opened.device->CreateStream(stream, kInterfaceVideoStream, &made);
  if (status >= 0) out->reset(static_cast<CamCapture::VideoStream*>(made));
  return status;
}

// The first depth sample of the stream's next frame; -1 when none came.
int FirstSample(CamCapture::VideoStream& stream) {
  RuntimeRef<CamImage> image;
  RuntimeRef<CamScheduler::SyncPoint> sync;
  if (stream.ReadStreamAsync(image.put(), sync.put()) < 0 || sync->Wait(10000) < 0) return -1;
  ImagePlanes planes{};
  if (image->LockImageData(kAccessRead, 0, 0, &planes) < 0) return -1;
  const int sample = reinterpret_cast<const uint16_t*>(planes.planes[0])[0];
  image->UnlockImageData(&planes);
  return sample;
}

TEST(KinectSharing, TwoKinectsOfTwoCamerasShareOneContextAndEachGivesItsOwnFrames) {
  const Contexts contexts = FindContexts();
  ASSERT_NE(contexts.made, nullptr) << "not running on the stand-in libfreenect";
  const int madeBefore = contexts.made();
  {
    // Two cameras as the viewer opens them: a session for each stream of each Kinect.
    std::vector<Opened> opened(4);
    for (size_t i = 0; i < opened.size(); ++i) {
      ASSERT_NO_FATAL_FAILURE(Open(static_cast<int32_t>(i / 2), &opened[i]));
    }
    DeviceInfo second{};
    ASSERT_EQ(opened[0].capture->QueryDeviceInfo(1, &second), kStatusSuccess);
    EXPECT_EQ(std::u16string(second.name), u"Kinect TEST0002");
    RuntimeRef<CamCapture::VideoStream> depth[2], colour[2];
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(MakeStream(opened[2 * k], kDepthStream, &depth[k]), kStatusSuccess) << k;
      ASSERT_EQ(MakeStream(opened[2 * k + 1], kColourStream, &colour[k]), kStatusSuccess) << k;
    }
    EXPECT_EQ(contexts.made() - madeBefore, 1) << "a session, device or stream made a context";
    EXPECT_EQ(contexts.alive(), 1);
    const int first = FirstSample(*depth[0].get());
    const int other = FirstSample(*depth[1].get());
    EXPECT_GT(first, 0) << "the first Kinect gave no frame";
    EXPECT_LT(first, 1000) << "the first Kinect gave the second one's frames";
    EXPECT_GT(other, 1000) << "the second Kinect gave no frame of its own";
    EXPECT_GT(FirstSample(*depth[0].get()), first) << "the first Kinect stopped";
  }
  EXPECT_EQ(contexts.alive(), 0) << "the context outlived every session";
}

TEST(KinectSharing, AKinectOpenedTwiceIsOneDeviceWhoseStreamIsClaimedOnce) {
  const Contexts contexts = FindContexts();
  ASSERT_NE(contexts.made, nullptr) << "not running on the stand-in libfreenect";
  const int madeBefore = contexts.made();
  {
    Opened first, second;
    ASSERT_NO_FATAL_FAILURE(Open(0, &first));
    ASSERT_NO_FATAL_FAILURE(Open(0, &second));
    RuntimeRef<CamCapture::VideoStream> depth, again;
    ASSERT_EQ(MakeStream(first, kDepthStream, &depth), kStatusSuccess);
    // A second camera on the same Kinect cannot take its depth: the context tells it is taken.
    EXPECT_EQ(MakeStream(second, kDepthStream, &again), kStatusFailed);
    EXPECT_GT(FirstSample(*depth.get()), 0) << "the refusal stopped the first camera";
    EXPECT_EQ(contexts.made() - madeBefore, 1);
  }
  EXPECT_EQ(contexts.alive(), 0);
}

}  // namespace
}  // namespace depthscope::kinecttest
