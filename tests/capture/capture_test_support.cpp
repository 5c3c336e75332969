#include "tests/capture/capture_test_support.h"

#include <gmock/gmock.h>

namespace depthscope {

StreamRequest Exact(uint32_t format, uint32_t width, uint32_t height) {
  return Bounded(format, width, height, width, height);
}

StreamRequest Bounded(uint32_t format, uint32_t minW, uint32_t minH, uint32_t maxW, uint32_t maxH) {
  StreamRequest r{};
  r.minWidth = minW;
  r.minHeight = minH;
  r.maxWidth = maxW;
  r.maxHeight = maxH;
  r.format = format;
  return r;
}

ImageRequestSet RequestSet(std::vector<StreamRequest> requests) {
  ImageRequestSet set{};
  for (size_t k = 0; k < requests.size() && k < kStreamRequestsPerSet; ++k) {
    set.streams[k] = requests[k];
  }
  return set;
}

fake::RuntimeSetup OneModule(std::vector<fake::DeviceSetup> devices, bool hasTrace) {
  return {.modules = {{.name = u"module", .devices = std::move(devices)}}, .hasTrace = hasTrace};
}

void CaptureTest::Start(fake::RuntimeSetup setup) {
  runtime = std::make_unique<fake::FakeRuntime>(std::move(setup));
  session.reset(runtime->CreateSession());
  capture.reset(new UtilCapture(session.get()));
}

void CaptureTest::Finish() {
  capture.reset();
  session.reset();
  if (runtime) {
    EXPECT_EQ(runtime->LiveObjects(), 0) << "runtime objects leaked";
    EXPECT_THAT(runtime->Faults(), ::testing::IsEmpty());
    runtime.reset();
  }
}

}  // namespace depthscope
