// The stage chain's forwarding rules, seen by recording stages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/util_capture.h"
#include "pipeline/util_pipeline_stackable.h"
#include "runtime/runtime_ref.h"
#include "tests/support/fake_runtime.h"

namespace depthscope {
namespace {

using Log = std::vector<std::string>;

// A stage that records every operation it receives and the arguments it saw, then keeps the
// forwarding rules. It can fail its own step and contribute request records to a location.
class RecordingStage : public UtilPipelineStackable {
 public:
  // The next stage starts as null because the fixture's stages are members that are linked
  // afterwards. The log is kept by reference and must outlive the stage.
  RecordingStage(std::string name, Log& log)
      : UtilPipelineStackable(nullptr), name_(name), log_(log) {}
  // Only points at the stage and does not own it. A stage that is never linked is the end of the
  // chain.
  void Link(UtilPipelineStackable* stage) { next = stage; }

  // Records before it can fail and before it forwards. A failing stage therefore still appears in
  // the log, and the order of the entries is the order of the visits.
  bool StageCreateModules(CamSession* session) override {
    Record("CreateModules");
    sessionSeen = session;
    // Returns before the flag is set and before forwarding, so later stages see nothing and this
    // one counts as having created nothing.
    if (failOwnStep) return false;
    moduleCreated = true;
    return UtilPipelineStackable::StageCreateModules(session);
  }
  // Does not look at failOwnStep: there is no result to report a failure with, so the notice has
  // to travel on. StageReleaseModules works the same way.
  void StageEndOfStream() override {
    Record("EndOfStream");
    UtilPipelineStackable::StageEndOfStream();
  }
  void StageReleaseModules() override {
    Record("ReleaseModules");
    moduleCreated = false;
    UtilPipelineStackable::StageReleaseModules();
  }
  bool StageConfigureModules(UtilCapture* capture) override {
    Record("ConfigureModules");
    captureSeen = capture;
    if (failOwnStep) return false;
    return UtilPipelineStackable::StageConfigureModules(capture);
  }
  // Three outcomes: a status of its own ends the walk here, a stage without records just forwards,
  // and a contributor places its records and lets LocateAfterOwnRequests continue. The log shows
  // the indices as received, before any of this.
  CamStatus StageLocateStreams(UtilCapture* capture, ImageRequestList& imageRequests,
                               int32_t imageIndex, AudioRequestList& audioRequests,
                               int32_t audioIndex) override {
    Record("LocateStreams " + std::to_string(imageIndex) + " " + std::to_string(audioIndex));
    captureSeen = capture;
    imageListSeen = &imageRequests;
    audioListSeen = &audioRequests;
    // Positive values count too, so a test can also play a later stage that has already succeeded.
    if (ownStatus != 0) return ownStatus;
    if (imageRecord == nullptr && audioRecord == nullptr) {
      return UtilPipelineStackable::StageLocateStreams(capture, imageRequests, imageIndex,
                                                       audioRequests, audioIndex);
    }
    // An index below the length replaces the record there, and an index equal to the length
    // appends.
    if (imageRecord != nullptr) PlaceRequest(imageRequests, imageIndex, imageRecord);
    if (audioRecord != nullptr) PlaceRequest(audioRequests, audioIndex, audioRecord);
    // Both indices are passed on as received, yet the next stage must see an advance only where a
    // record was placed: an image record at 0 0 gives the next stage 1 0.
    return LocateAfterOwnRequests(capture, imageRequests, imageIndex, audioRequests, audioIndex);
  }
  bool StageSubmitAudio(UtilCapture* capture, RuntimeRef<CamAudio>& audio,
                        RuntimeRefArray<CamScheduler::SyncPoint>& syncPoints,
                        int32_t index) override {
    // This is the stage's own index. The base call below forwards with the next one, so a stage
    // must not advance it itself.
    Record("SubmitAudio " + std::to_string(index));
    captureSeen = capture;
    // Keeps the address and not a copy, so a test can prove that the same object reached every
    // stage.
    audioSeen = &audio;
    syncPointsSeen = &syncPoints;
    if (failOwnStep) return false;
    return UtilPipelineStackable::StageSubmitAudio(capture, audio, syncPoints, index);
  }
  bool StageSubmitImages(UtilCapture* capture, RuntimeRefArray<CamImage>& images,
                         RuntimeRefArray<CamScheduler::SyncPoint>& syncPoints,
                         int32_t index) override {
    Record("SubmitImages " + std::to_string(index));
    captureSeen = capture;
    imagesSeen = &images;
    syncPointsSeen = &syncPoints;
    if (failOwnStep) return false;
    return UtilPipelineStackable::StageSubmitImages(capture, images, syncPoints, index);
  }

  // Affects just the operations that return bool. A location is steered by ownStatus.
  bool failOwnStep = false;
  CamStatus ownStatus = 0;  // non-zero: StageLocateStreams answers this itself
  // Not owned. Null means that the stage adds nothing to that list, and the two lists are
  // independent of each other.
  ImageRequestSet* imageRecord = nullptr;
  AudioRequestSet* audioRecord = nullptr;
  bool moduleCreated = false;
  CamSession* sessionSeen = nullptr;
  UtilCapture* captureSeen = nullptr;
  const void* imagesSeen = nullptr;
  const void* audioSeen = nullptr;
  const void* syncPointsSeen = nullptr;
  const void* imageListSeen = nullptr;
  const void* audioListSeen = nullptr;

 private:
  // Produces entries such as "s1 SubmitImages 1", which the expected logs spell out in full.
  void Record(const std::string& what) { log_.push_back(name_ + " " + what); }

  std::string name_;
  // Shared by the stages of a chain, which is what makes the order between them visible.
  Log& log_;
};

// A capture front end whose location only records the lists it was given.
class RecordingCapture : public UtilCapture {
 public:
  using UtilCapture::LocateStreams;
  explicit RecordingCapture(CamSession* session) : UtilCapture(session) {}
  // Copies the lists, because the tests reuse and change the originals. The copies still point to
  // the same records, so comparing them compares identity and order.
  CamStatus LocateStreams(ImageRequestList& images, AudioRequestList& audio) override {
    ++calls;
    imagesGiven = images;
    audioGiven = audio;
    return status;
  }
  int calls = 0;
  // What the location answers to the contributor that asks. The contributor translates it and does
  // not pass the number itself back.
  CamStatus status = 0;
  ImageRequestList imagesGiven;
  AudioRequestList audioGiven;
};

// A chain head -> s1 -> s2 -> s3 of recording stages, and the data the raw stage would send.
class ChainTest : public ::testing::Test {
 protected:
  // s3 is left unlinked and so acts as the end of the chain.
  ChainTest() {
    head.Link(&s1);
    s1.Link(&s2);
    s2.Link(&s3);
  }

  static constexpr int32_t kStages = 4;
  // Declared before the stages because they keep a reference to it. For the same reason the
  // runtime comes before the session, and the session before the capture.
  Log log;
  RecordingStage head{"head", log}, s1{"s1", log}, s2{"s2", log}, s3{"s3", log};
  RecordingStage* stages[4] = {&head, &s1, &s2, &s3};
  fake::FakeRuntime runtime{fake::RuntimeSetup{}};
  RuntimeRef<CamSession> session{runtime.CreateSession()};
  RecordingCapture capture{session.get()};
  RuntimeRefArray<CamImage> images{4};
  RuntimeRef<CamAudio> audio;
  // Two entries for each stage: with four stages the images use 0 to 3 and the audio 4 to 7.
  RuntimeRefArray<CamScheduler::SyncPoint> syncPoints{2 * kStages};
  ImageRequestList imageList;
  AudioRequestList audioList;
  // Request records that stages contribute.
  ImageRequestSet headImages{}, s2Images{};
  AudioRequestSet s1Audio{};
};

TEST(StageChainEnd, LoneStageAnswersChainEndValues) {
  // Catches a chain end that forwards into null or answers the wrong neutral value.
  UtilPipelineStackable lone(nullptr);
  fake::FakeRuntime runtime{fake::RuntimeSetup{}};
  RuntimeRef<CamSession> session(runtime.CreateSession());
  RecordingCapture capture(session.get());
  RuntimeRefArray<CamImage> images(4);
  RuntimeRef<CamAudio> audio;
  RuntimeRefArray<CamScheduler::SyncPoint> syncPoints(2);
  ImageRequestList imageList;
  AudioRequestList audioList;

  EXPECT_TRUE(lone.StageCreateModules(session.get()));
  EXPECT_TRUE(lone.StageConfigureModules(&capture));
  EXPECT_TRUE(lone.StageSubmitAudio(&capture, audio, syncPoints, 1));
  EXPECT_TRUE(lone.StageSubmitImages(&capture, images, syncPoints, 0));
  // Without a contributor nobody asks the capture, so the chain end's neutral answer comes back.
  // The other operations answer true there.
  EXPECT_EQ(lone.StageLocateStreams(&capture, imageList, 0, audioList, 0), kStatusNothingFurther);
  lone.StageEndOfStream();
  lone.StageReleaseModules();
  EXPECT_EQ(capture.calls, 0);
  EXPECT_TRUE(imageList.empty());
  EXPECT_TRUE(audioList.empty());
  EXPECT_EQ(lone.GetNextStage(), nullptr);
}

TEST(StageChainEnd, BaseStagesForwardEverythingToTheLast) {
  // Catches a base implementation that swallows an operation or changes its arguments.
  Log log;
  // Built from the last stage to the first, because each constructor needs the address of the
  // stage after it.
  RecordingStage last("last", log);
  UtilPipelineStackable middle(&last);
  UtilPipelineStackable first(&middle);
  EXPECT_EQ(first.GetNextStage(), &middle);
  fake::FakeRuntime runtime{fake::RuntimeSetup{}};
  RuntimeRef<CamSession> session(runtime.CreateSession());
  RecordingCapture capture(session.get());
  RuntimeRefArray<CamImage> images(4);
  RuntimeRef<CamAudio> audio;
  // Three stages with two entries each.
  RuntimeRefArray<CamScheduler::SyncPoint> syncPoints(6);
  ImageRequestList imageList;
  AudioRequestList audioList;

  EXPECT_TRUE(first.StageCreateModules(session.get()));
  EXPECT_TRUE(first.StageConfigureModules(&capture));
  EXPECT_EQ(first.StageLocateStreams(&capture, imageList, 0, audioList, 0), kStatusNothingFurther);
  EXPECT_TRUE(first.StageSubmitImages(&capture, images, syncPoints, 0));
  // Audio starts after the three image entries. Two forwards turn 3 into 5, just as they turn the
  // image index 0 into 2.
  EXPECT_TRUE(first.StageSubmitAudio(&capture, audio, syncPoints, 3));
  first.StageEndOfStream();
  first.StageReleaseModules();

  EXPECT_EQ(log, (Log{"last CreateModules", "last ConfigureModules", "last LocateStreams 0 0",
                      "last SubmitImages 2", "last SubmitAudio 5", "last EndOfStream",
                      "last ReleaseModules"}));
  // Compares addresses from here on, so a copy made on the way would fail even with equal
  // contents.
  EXPECT_EQ(last.sessionSeen, session.get());
  EXPECT_EQ(last.captureSeen, &capture);
  EXPECT_EQ(last.imagesSeen, &images);
  EXPECT_EQ(last.audioSeen, &audio);
  EXPECT_EQ(last.syncPointsSeen, &syncPoints);
  EXPECT_EQ(last.imageListSeen, &imageList);
  EXPECT_EQ(last.audioListSeen, &audioList);
  EXPECT_TRUE(imageList.empty());
  EXPECT_TRUE(audioList.empty());
  EXPECT_EQ(capture.calls, 0);
}

TEST_F(ChainTest, EveryOperationVisitsStagesInChainOrderWithTheSameArguments) {
  // Catches forwarding before the own step, skipped stages, and arguments swapped on the way.
  EXPECT_TRUE(head.StageCreateModules(session.get()));
  EXPECT_TRUE(head.StageConfigureModules(&capture));
  head.StageEndOfStream();
  head.StageReleaseModules();
  // The four operations run one after the other, so the log must show four full walks in order and
  // none mixed into another.
  EXPECT_EQ(log, (Log{"head CreateModules", "s1 CreateModules", "s2 CreateModules",
                      "s3 CreateModules", "head ConfigureModules", "s1 ConfigureModules",
                      "s2 ConfigureModules", "s3 ConfigureModules", "head EndOfStream",
                      "s1 EndOfStream", "s2 EndOfStream", "s3 EndOfStream", "head ReleaseModules",
                      "s1 ReleaseModules", "s2 ReleaseModules", "s3 ReleaseModules"}));
  for (RecordingStage* stage : stages) {
    EXPECT_EQ(stage->sessionSeen, session.get());
    EXPECT_EQ(stage->captureSeen, &capture);
  }
}

// firstIndex is what the head receives, and expected is the complete log of one walk that starts
// there.
struct SubmitCase {
  const char* fault;
  bool audio;
  int32_t firstIndex;
  Log expected;
};

TEST_F(ChainTest, SubmitIndicesFollowChainPositions) {
  // Each stage's index is the place of its own sync point entry.
  const SubmitCase cases[] = {
      {"image entries must be 0..N-1 by chain position",
       false,
       0,
       {"head SubmitImages 0", "s1 SubmitImages 1", "s2 SubmitImages 2", "s3 SubmitImages 3"}},
      {"audio entries must be N..2N-1 by chain position",
       true,
       kStages,
       {"head SubmitAudio 4", "s1 SubmitAudio 5", "s2 SubmitAudio 6", "s3 SubmitAudio 7"}},
      {"the index must be advanced from what was received, not restarted",
       false,
       2,
       {"head SubmitImages 2", "s1 SubmitImages 3", "s2 SubmitImages 4", "s3 SubmitImages 5"}},
  };
  for (const SubmitCase& c : cases) {
    SCOPED_TRACE(c.fault);
    // The log belongs to the fixture and would otherwise still hold the walk of the previous case.
    log.clear();
    const bool result = c.audio
                            ? head.StageSubmitAudio(&capture, audio, syncPoints, c.firstIndex)
                            : head.StageSubmitImages(&capture, images, syncPoints, c.firstIndex);
    EXPECT_TRUE(result);
    EXPECT_EQ(log, c.expected);
    for (RecordingStage* stage : stages) {
      EXPECT_EQ(stage->syncPointsSeen, &syncPoints);
      if (c.audio) {
        EXPECT_EQ(stage->audioSeen, &audio);
      } else {
        EXPECT_EQ(stage->imagesSeen, &images);
      }
    }
  }
}

TEST_F(ChainTest, FailingOwnStepStopsBoolOperationsAndUndoesNothingEarlier) {
  enum class Op { CreateModules, ConfigureModules, SubmitImages, SubmitAudio };
  const struct {
    Op op;
    const char* name;
  } operations[] = {{Op::CreateModules, "CreateModules"},
                    {Op::ConfigureModules, "ConfigureModules"},
                    {Op::SubmitImages, "SubmitImages"},
                    {Op::SubmitAudio, "SubmitAudio"}};
  for (const auto& operation : operations) {
    for (int failing = 0; failing < 4; ++failing) {
      SCOPED_TRACE(std::string(operation.name) + " failing at stage " + std::to_string(failing));
      log.clear();
      // Exactly one stage fails in each round. The flags are cleared as well, because an earlier
      // round may have left them set.
      for (int i = 0; i < 4; ++i) {
        stages[i]->failOwnStep = (i == failing);
        stages[i]->moduleCreated = false;
      }
      // Starts as true, so a round that called nothing could not pass the check for a failure.
      bool result = true;
      switch (operation.op) {
        case Op::CreateModules:
          result = head.StageCreateModules(session.get());
          break;
        case Op::ConfigureModules:
          result = head.StageConfigureModules(&capture);
          break;
        case Op::SubmitImages:
          result = head.StageSubmitImages(&capture, images, syncPoints, 0);
          break;
        case Op::SubmitAudio:
          // Index 4 is the first audio entry, after the four image entries.
          result = head.StageSubmitAudio(&capture, audio, syncPoints, 4);
          break;
      }
      // Catches a result combined from stages or a failure reported as success.
      EXPECT_FALSE(result);
      // Catches an operation that still reaches the stages after the failing one.
      EXPECT_EQ(log.size(), static_cast<size_t>(failing + 1));
      // Only this operation sets moduleCreated, so the check for a rollback has no meaning for the
      // other three.
      if (operation.op == Op::CreateModules) {
        // Catches a rollback: what earlier stages created stays until ReleaseModules.
        for (int i = 0; i < failing; ++i) EXPECT_TRUE(stages[i]->moduleCreated) << i;
      }
    }
  }
  for (RecordingStage* stage : stages) stage->failOwnStep = false;
  head.StageReleaseModules();
  for (RecordingStage* stage : stages) EXPECT_FALSE(stage->moduleCreated);
}

TEST_F(ChainTest, OperationsWithoutResultReachEveryStageWhateverTheirSteps) {
  // Catches a void operation cut short by a stage that fails its bool steps.
  s1.failOwnStep = true;
  s2.failOwnStep = true;
  head.StageEndOfStream();
  head.StageReleaseModules();
  // s3 stands behind two stages set to fail and must still be told both times.
  EXPECT_EQ(log, (Log{"head EndOfStream", "s1 EndOfStream", "s2 EndOfStream", "s3 EndOfStream",
                      "head ReleaseModules", "s1 ReleaseModules", "s2 ReleaseModules",
                      "s3 ReleaseModules"}));
}

TEST_F(ChainTest, LocationAsksTheCaptureOnceFromTheLastContributorWithAllRecordsInChainOrder) {
  // A mixed chain: two stages add image records, one adds an audio record, and s3 adds nothing.
  head.imageRecord = &headImages;
  s1.audioRecord = &s1Audio;
  s2.imageRecord = &s2Images;

  // The walk goes to the end of the chain first. s3 answers that nothing further comes, so s2, the
  // last contributor, asks the capture, and s1 and head pass its success back without asking
  // again.
  EXPECT_EQ(head.StageLocateStreams(&capture, imageList, 0, audioList, 0), kStatusSuccess);
  // Indices advance only past a stage's own contribution.
  EXPECT_EQ(log, (Log{"head LocateStreams 0 0", "s1 LocateStreams 1 0", "s2 LocateStreams 1 1",
                      "s3 LocateStreams 2 1"}));
  // Catches several location attempts (one per contributor) and records out of chain order.
  EXPECT_EQ(capture.calls, 1);
  // The records keep chain order although the stage between the two contributors added to the
  // other list.
  EXPECT_EQ(capture.imagesGiven, (ImageRequestList{&headImages, &s2Images}));
  EXPECT_EQ(capture.audioGiven, (AudioRequestList{&s1Audio}));
}

TEST_F(ChainTest, LocationStatusesTravelBack) {
  const struct {
    const char* fault;
    CamStatus captureStatus;
    // With 0, s3 forwards to the end of the chain, whose neutral answer leaves the location to
    // head, the only contributor in these cases.
    CamStatus lastStageStatus;  // 0: s3 keeps the forwarding rules
    CamStatus expected;
    int expectedCalls;
  } cases[] = {
      {"a positive location status must come back as 0", 5, 0, kStatusSuccess, 1},
      {"a failed location must come back as -2", -9, 0, kStatusLocateFailed, 1},
      {"a later stage's own failure must pass contributors unchanged", 0, -7, -7, 0},
      {"a later stage's success must not make an earlier contributor locate again", 0, 3, 3, 0},
  };
  head.imageRecord = &headImages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    capture.calls = 0;
    // Compare 5 with the last case: a 5 from the capture becomes 0, but a 3 from a later stage
    // comes back as 3, because head then neither asks nor translates.
    capture.status = c.captureStatus;
    s3.ownStatus = c.lastStageStatus;
    imageList.clear();
    EXPECT_EQ(head.StageLocateStreams(&capture, imageList, 0, audioList, 0), c.expected);
    // No call at all when s3 answered for itself, whether with a failure or a success.
    EXPECT_EQ(capture.calls, c.expectedCalls);
  }
}

TEST_F(ChainTest, ContributorOverwritesBelowTheLengthAndAppendsAtIt) {
  // Borrowed from the fixture under names that fit this test. The records stay empty, since just
  // their addresses tell them apart.
  ImageRequestSet& stale = headImages;
  ImageRequestSet& other = s2Images;
  ImageRequestSet mine{};
  s1.imageRecord = &mine;
  const struct {
    const char* fault;
    int32_t index;
    ImageRequestList before;
    ImageRequestList expected;
  } cases[] = {
      {"an index below the length must replace, not insert", 0, {&stale, &other}, {&mine, &other}},
      {"an index equal to the length must append", 2, {&stale, &other}, {&stale, &other, &mine}},
      {"an empty list must take the record at 0", 0, {}, {&mine}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // A fresh copy for every case, because the call changes the list it is given.
    imageList = c.before;
    capture.calls = 0;
    // Enters the chain at s1, so the index is the one s1 itself receives. With {stale, other} and
    // index 0, mine takes the first place and other stays behind it; with index 2 it becomes the
    // third entry.
    EXPECT_EQ(s1.StageLocateStreams(&capture, imageList, c.index, audioList, 0), kStatusSuccess);
    EXPECT_EQ(capture.imagesGiven, c.expected);
    // s2 and s3 add nothing here, so s1 is the last contributor and must ask exactly once.
    EXPECT_EQ(capture.calls, 1);
  }
}

}  // namespace
}  // namespace depthscope
