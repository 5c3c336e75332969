// The pipeline's Stop on a runtime made with the provider kit: a back end that can cut its
// reads short has the read in flight cut rather than waited for until its frame is due; one
// that cannot keeps the old order, Stop waiting until the read completes. Over the kit's
// hand-fed back end, whose reads complete only when the test (or a cut) completes them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "pipeline/util_pipeline_raw.h"
#include "provider_kit/live_objects.h"
#include "provider_kit/provider_kit.h"
#include "runtime/runtime_ref.h"
#include "tests/provider_kit/hand_fed_camera.h"

namespace depthscope {
namespace {

using namespace std::chrono_literals;

struct StopCase {
  const char* fault;
  bool backEndCuts;
  // How long the test's producer holds the read before completing it itself: for a back end
  // that cuts, a limit only a Stop that waits for the frame reaches.
  std::chrono::milliseconds producerDelay;
  bool stopWaitsForTheProducer;
};

const StopCase kStopCases[] = {
    {"Stop waits for a frame that a back end able to cut would deliver much later", true, 60s,
     false},
    {"Stop releases a read that a back end unable to cut is still writing", false, 200ms, true},
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.fault;
}

class KitStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(KitStopTest, StopCutsTheReadInFlightShortWhereTheBackEndCan) {
  const StopCase& c = GetParam();
  const int64_t liveBefore = kit::LiveObjects();
  {
    auto camera = std::make_shared<kit::testing::HandFedCamera>(
        std::vector<std::vector<kit::StreamProfile>>{{{320, 240, kFormatDepth, 640}}});
    camera->states[0]->cutsShort = c.backEndCuts;
    kit::SessionSetup setup;
    setup.modules.push_back(
        {kModuleGroupCapture, kSubgroupVideo, 1, u"hand-fed capture", /*capture=*/true});
    setup.capture = camera;
    RuntimeRef<CamSession> session(kit::MakeSession(setup));
    UtilPipelineRaw pipeline(session.get(), nullptr, false, 1, nullptr);
    pipeline.RequestImage(kFormatDepth, 320, 240);
    ASSERT_TRUE(pipeline.Initialize());
    EXPECT_FALSE(pipeline.FetchFrame(false));  // the read starts and waits for its frame

    std::atomic<bool> stopped{false};
    std::atomic<bool> completedByProducer{false};
    std::thread producer([&] {
      const auto until = std::chrono::steady_clock::now() + c.producerDelay;
      while (!stopped && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
      if (stopped) return;
      completedByProducer = true;
      camera->CompleteNext(0, kStatusSuccess);
    });
    pipeline.Stop();
    stopped = true;
    producer.join();
    EXPECT_EQ(completedByProducer, c.stopWaitsForTheProducer);
    EXPECT_EQ(pipeline.GetState(), UtilPipelineRaw::FrameState::Idle);
  }
  EXPECT_EQ(kit::LiveObjects(), liveBefore) << "every runtime object ends";
}

INSTANTIATE_TEST_SUITE_P(Table, KitStopTest, ::testing::ValuesIn(kStopCases));

}  // namespace
}  // namespace depthscope
