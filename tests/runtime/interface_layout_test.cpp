// The runtime reaches our calls through virtual-table slots, so each operation's slot is
// part of the binary interface. A slot that moved would call the wrong operation.
#include <cstddef>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "runtime/cam_interfaces.h"

namespace depthscope {
namespace {

// Itanium C++ ABI: a pointer to a virtual member function stores 1 + the byte offset of
// its entry in the virtual table.
template <typename MemberFn>
std::ptrdiff_t SlotOf(MemberFn fn) {
  static_assert(sizeof(MemberFn) == 2 * sizeof(std::ptrdiff_t));
  std::ptrdiff_t raw = 0;
  std::memcpy(&raw, &fn, sizeof(raw));
  return (raw - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

struct SlotCase {
  std::string operation;
  std::ptrdiff_t actual;
  std::ptrdiff_t expected;
};

TEST(InterfaceLayout, EveryOperationSitsInItsSlot) {
  const SlotCase cases[] = {
      {"CamBase::CastInterface", SlotOf(&CamBase::CastInterface), 0},
      {"CamBase::Release", SlotOf(&CamBase::Release), 1},
      {"CamSession::QueryModuleDescription", SlotOf(&CamSession::QueryModuleDescription), 3},
      {"CamSession::CreateScheduler", SlotOf(&CamSession::CreateScheduler), 4},
      {"CamSession::CreateModule", SlotOf(&CamSession::CreateModule), 6},
      {"CamTrace::BeginTrace", SlotOf(&CamTrace::BeginTrace), 6},
      {"CamTrace::EndTrace", SlotOf(&CamTrace::EndTrace), 7},
      {"CamTrace::TraceMessage", SlotOf(&CamTrace::TraceMessage), 8},
      {"CamCapture::QueryDeviceInfo", SlotOf(&CamCapture::QueryDeviceInfo), 2},
      {"CamCapture::CreateDevice", SlotOf(&CamCapture::CreateDevice), 3},
      {"Device::QueryStreamInfo", SlotOf(&CamCapture::Device::QueryStreamInfo), 3},
      {"Device::CreateStream", SlotOf(&CamCapture::Device::CreateStream), 4},
      {"Device::QueryProperty", SlotOf(&CamCapture::Device::QueryProperty), 5},
      {"Device::SetProperty", SlotOf(&CamCapture::Device::SetProperty), 6},
      {"VideoStream::QueryProfile", SlotOf(&CamCapture::VideoStream::QueryProfile), 3},
      {"VideoStream::SetProfile", SlotOf(&CamCapture::VideoStream::SetProfile), 4},
      {"VideoStream::ReadStreamAsync", SlotOf(&CamCapture::VideoStream::ReadStreamAsync), 5},
      {"AudioStream::ReadStreamAsync", SlotOf(&CamCapture::AudioStream::ReadStreamAsync), 5},
      {"CamImage::QueryImageInfo", SlotOf(&CamImage::QueryImageInfo), 2},
      {"CamImage::LockImageData", SlotOf(&CamImage::LockImageData), 10},
      {"CamImage::UnlockImageData", SlotOf(&CamImage::UnlockImageData), 12},
      {"SyncPoint::Wait", SlotOf(&CamScheduler::SyncPoint::Wait), 3},
      {"SyncPoint::WaitMany", SlotOf(&CamScheduler::SyncPoint::WaitMany), 4},
      {"CamReadInterrupt::CutReadsShort", SlotOf(&CamReadInterrupt::CutReadsShort), 2},
      {"CamCaptureTime::QueryCaptureTime", SlotOf(&CamCaptureTime::QueryCaptureTime), 2},
      {"CamCalibration::QueryCalibration", SlotOf(&CamCalibration::QueryCalibration), 2},
      {"CamControls::QueryControl", SlotOf(&CamControls::QueryControl), 2},
      {"CamDeviceChanges::QueryDeviceGeneration", SlotOf(&CamDeviceChanges::QueryDeviceGeneration),
       2},
      {"CamDeviceChanges::WaitForDeviceChange", SlotOf(&CamDeviceChanges::WaitForDeviceChange), 3},
  };
  for (const SlotCase& c : cases) {
    EXPECT_EQ(c.actual, c.expected) << c.operation;
  }
}

TEST(InterfaceLayout, InterfacesAddNoStateBesideTheirTable) {
  EXPECT_EQ(sizeof(CamImage), sizeof(void*));
  EXPECT_EQ(sizeof(CamSession), sizeof(void*));
  EXPECT_EQ(sizeof(CamScheduler::SyncPoint), sizeof(void*));
  EXPECT_EQ(sizeof(CamReadInterrupt), sizeof(void*));
  EXPECT_EQ(sizeof(CamCaptureTime), sizeof(void*));
  EXPECT_EQ(sizeof(CamCalibration), sizeof(void*));
  EXPECT_EQ(sizeof(CamControls), sizeof(void*));
  EXPECT_EQ(sizeof(CamDeviceChanges), sizeof(void*));
}

}  // namespace
}  // namespace depthscope
