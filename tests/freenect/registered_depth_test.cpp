// The Kinect's registered depth mode (kPropertyDepthRegistration), on the stand-in libfreenect
// (unpluggable_kinect.c, loaded through LD_LIBRARY_PATH by CTest): the replay library lists no
// registered mode and aborts when asked for one. The stand-in's registered frames are its frame
// number plus 4096, and it refuses a mode change while depth runs, as libfreenect does.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "freenect/freenect.h"
#include "runtime/cam_interfaces.h"
#include "runtime/cam_labels.h"
#include "runtime/runtime_ref.h"

namespace depthscope::kinecttest {
namespace {

constexpr int32_t kColourStream = 0;
constexpr int32_t kDepthStream = 1;
constexpr int kMillimetreMode = 5;  // FREENECT_DEPTH_MM
constexpr int kRegisteredMode = 4;  // FREENECT_DEPTH_REGISTERED
constexpr uint16_t kRegisteredOffset = 4096;

// The stand-in's report of the depth format the back end chose last; null on another library.
using DepthFormatFn = int (*)();
DepthFormatFn FindDepthFormat() {
  void* library = dlopen("libfreenect.so.0.5", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<DepthFormatFn>(dlsym(library, "unpluggable_kinect_depth_format"));
}

int ChosenDepthFormat() {
  const DepthFormatFn format = FindDepthFormat();
  return format != nullptr ? format() : -1;
}

// The first depth sample of the next frame; 0 when the read fails.
uint16_t ReadSample(CamCapture::VideoStream& stream) {
  RuntimeRef<CamImage> image;
  RuntimeRef<CamScheduler::SyncPoint> sync;
  if (stream.ReadStreamAsync(image.put(), sync.put()) < 0 || sync->Wait(10000) < 0) return 0;
  ImagePlanes planes{};
  if (image->LockImageData(kAccessRead, 0, 0, &planes) < 0) return 0;
  const uint16_t sample = reinterpret_cast<const uint16_t*>(planes.planes[0])[0];
  image->UnlockImageData(&planes);
  return sample;
}

StreamCalibration CalibrationOf(CamCapture::VideoStream& stream, uint32_t profile) {
  auto* view = static_cast<CamCalibration*>(stream.CastInterface(kInterfaceCalibration));
  StreamCalibration c{};
  EXPECT_NE(view, nullptr);
  if (view != nullptr) {
    EXPECT_EQ(view->QueryCalibration(profile, &c), kStatusSuccess);
  }
  return c;
}

class RegisteredDepth : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(FindDepthFormat(), nullptr) << "not running on the stand-in libfreenect";
    CamSession* made = nullptr;
    ASSERT_EQ(CamSession_Create(&made), kStatusSuccess);
    session_ = RuntimeRef<CamSession>(made);
    ModuleDescription templ{};
    templ.group = 4;
    templ.subgroup = 2;
    ModuleDescription desc{};
    ASSERT_EQ(session_->QueryModuleDescription(&templ, 0, &desc), kStatusSuccess);
    void* module = nullptr;
    ASSERT_EQ(session_->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture, &module),
              kStatusSuccess);
    capture_ = RuntimeRef<CamCapture>(static_cast<CamCapture*>(module));
    ASSERT_EQ(capture_->CreateDevice(0, device_.put()), kStatusSuccess);
  }
  void TearDown() override {
    device_ = {};
    capture_ = {};
    session_ = {};
    EXPECT_EQ(freenect_LiveObjectCount(), 0);
  }

  RuntimeRef<CamCapture::VideoStream> Open(int32_t index) {
    void* made = nullptr;
    EXPECT_EQ(device_->CreateStream(index, kInterfaceVideoStream, &made), kStatusSuccess);
    return RuntimeRef<CamCapture::VideoStream>(static_cast<CamCapture::VideoStream*>(made));
  }

  RuntimeRef<CamSession> session_;
  RuntimeRef<CamCapture> capture_;
  RuntimeRef<CamCapture::Device> device_;
};

TEST_F(RegisteredDepth, SetWhileDepthRunsRestartsItInTheRegisteredModeNotRefusedByTheLibrary) {
  RuntimeRef<CamCapture::VideoStream> depth = Open(kDepthStream);
  ASSERT_TRUE(depth);
  EXPECT_LT(ReadSample(*depth.get()), kRegisteredOffset);  // the millimetre mode first
  float value = -1;
  ASSERT_EQ(device_->QueryProperty(kPropertyDepthRegistration, &value), kStatusSuccess);
  EXPECT_EQ(value, 0.0f);

  ASSERT_EQ(device_->SetProperty(kPropertyDepthRegistration, 1.0f), kStatusSuccess);
  EXPECT_EQ(ChosenDepthFormat(), kRegisteredMode);
  ASSERT_EQ(device_->QueryProperty(kPropertyDepthRegistration, &value), kStatusSuccess);
  EXPECT_EQ(value, 1.0f);
  // No frame of the other mode kept for the next read; millimetres as they come, no table.
  for (int i = 0; i < 3; ++i) EXPECT_GT(ReadSample(*depth.get()), kRegisteredOffset);
}

TEST_F(RegisteredDepth, CalibrationIsTheColourLensAtEachProfileNotTheDepthCamerasOwn) {
  RuntimeRef<CamCapture::VideoStream> depth = Open(kDepthStream);
  ASSERT_TRUE(depth);
  const StreamCalibration own = CalibrationOf(*depth.get(), 0);
  EXPECT_EQ(own.flags & kCalibrationRegistered, 0u);
  ASSERT_EQ(device_->SetProperty(kPropertyDepthRegistration, 1.0f), kStatusSuccess);
  for (uint32_t profile : {0u, 1u}) {
    SCOPED_TRACE(profile);
    // The colour stream's profile of the same size, from a stream of another device object.
    RuntimeRef<CamCapture::Device> other;
    ASSERT_EQ(capture_->CreateDevice(0, other.put()), kStatusSuccess);
    void* made = nullptr;
    ASSERT_EQ(other->CreateStream(kColourStream, kInterfaceVideoStream, &made), kStatusSuccess);
    RuntimeRef<CamCapture::VideoStream> colour(static_cast<CamCapture::VideoStream*>(made));
    const StreamCalibration lens = CalibrationOf(*colour.get(), profile);
    const StreamCalibration registered = CalibrationOf(*depth.get(), profile);
    EXPECT_NE(registered.flags & kCalibrationRegistered, 0u);
    EXPECT_EQ(registered.width, lens.width);
    EXPECT_EQ(registered.fx, lens.fx);
    EXPECT_EQ(registered.fy, lens.fy);
    EXPECT_EQ(registered.cx, lens.cx);
    EXPECT_EQ(registered.cy, lens.cy);
    EXPECT_EQ(registered.distortionModel, lens.distortionModel);
    EXPECT_EQ(registered.distortion[0], lens.distortion[0]);
    EXPECT_EQ(registered.metresPerUnit, 0.001f);
    // On the colour camera's viewpoint: nothing left between the two.
    EXPECT_EQ(registered.rotation[0], 1.0f);
    EXPECT_EQ(registered.rotation[1], 0.0f);
    EXPECT_EQ(registered.translation[0], 0.0f);
    EXPECT_NE(registered.fx, own.fx);
  }
}

TEST_F(RegisteredDepth, TurnedOffAgainTheDepthCamerasOwnModeAndCalibrationComeBack) {
  RuntimeRef<CamCapture::VideoStream> depth = Open(kDepthStream);
  ASSERT_TRUE(depth);
  ASSERT_EQ(device_->SetProperty(kPropertyDepthRegistration, 1.0f), kStatusSuccess);
  EXPECT_GT(ReadSample(*depth.get()), kRegisteredOffset);
  ASSERT_EQ(device_->SetProperty(kPropertyDepthRegistration, 0.0f), kStatusSuccess);
  EXPECT_EQ(ChosenDepthFormat(), kMillimetreMode);
  EXPECT_LT(ReadSample(*depth.get()), kRegisteredOffset);
  EXPECT_EQ(CalibrationOf(*depth.get(), 0).flags & kCalibrationRegistered, 0u);
}

TEST_F(RegisteredDepth, ReleasingTheDepthStreamEndsItSoTheNextUserIsNotRegisteredUnasked) {
  {
    RuntimeRef<CamCapture::VideoStream> depth = Open(kDepthStream);
    ASSERT_TRUE(depth);
    ASSERT_EQ(device_->SetProperty(kPropertyDepthRegistration, 1.0f), kStatusSuccess);
    EXPECT_GT(ReadSample(*depth.get()), kRegisteredOffset);
  }
  EXPECT_EQ(ChosenDepthFormat(), kMillimetreMode);
  RuntimeRef<CamCapture::VideoStream> again = Open(kDepthStream);
  ASSERT_TRUE(again);
  float value = -1;
  ASSERT_EQ(device_->QueryProperty(kPropertyDepthRegistration, &value), kStatusSuccess);
  EXPECT_EQ(value, 0.0f);
  EXPECT_LT(ReadSample(*again.get()), kRegisteredOffset);
}

TEST_F(RegisteredDepth, AskedForBeforeTheDepthStreamIsMadeItStartsRegistered) {
  ASSERT_EQ(device_->SetProperty(kPropertyDepthRegistration, 1.0f), kStatusSuccess);
  RuntimeRef<CamCapture::VideoStream> depth = Open(kDepthStream);
  ASSERT_TRUE(depth);
  EXPECT_GT(ReadSample(*depth.get()), kRegisteredOffset);
  EXPECT_NE(CalibrationOf(*depth.get(), 1).flags & kCalibrationRegistered, 0u);
}

}  // namespace
}  // namespace depthscope::kinecttest
