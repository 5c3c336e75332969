// What goes on the wire: a participant opened with our settings and the test's own
// CYCLONEDDS_URI after them, and the bytes of an Image written there, which must be XCDR1
// (plain little-endian CDR, encapsulation 0x0001) laid out field by field in .msg order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <dds/ddsi/ddsi_serdata.h>

#include "ros2_wire/dds_participant.h"
#include "ros2_wire/dds_reach.h"
#include "ros2_wire/ros2_messages.h"
#include "ros2_wire/ros2_names.h"
#include "ros2_wire/ros2_qos.h"
#include "tests/ros2_wire/test_domain.h"

namespace depthscope::ros2_wire {
namespace {

// Takes the same route as a real start, but with an environment filled in by hand, so the shell's
// variables play no part in the settings made here. Returns null after recording the failure, so
// callers must assert on the result; ASSERT macros cannot be used in a function that returns a
// value.
std::unique_ptr<DdsParticipant> OpenTestParticipant(const std::string& testName) {
  ReachEnvironment environment;
  environment.rosDomainId = std::to_string(test::TestDomainId(testName));
  environment.cycloneConfig = test::kLoopbackOnlyUri;
  std::string error;
  const auto settings = MakeParticipantSettings({}, environment, &error);
  EXPECT_TRUE(settings.has_value()) << error;
  if (!settings) return nullptr;
  auto participant = DdsParticipant::Open(*settings, &error);
  EXPECT_NE(participant, nullptr) << error;
  return participant;
}

// Pads to a multiple of four counted from the start of `out`, then writes the low byte first: 1000
// becomes e8 03 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  while (out.size() % 4 != 0) out.push_back(0);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The length counts the closing zero, so "16UC1" is written as 6, five characters and a zero.
// Padding is left to the next Put32.
void PutString(std::vector<uint8_t>& out, const char* s) {
  Put32(out, static_cast<uint32_t>(std::strlen(s) + 1));
  for (const char* p = s; *p; ++p) out.push_back(static_cast<uint8_t>(*p));
  out.push_back(0);
}

// Writer and reader share a participant, and the take follows the write without a wait, so the
// sample must have been delivered by the time dds_write returns.
TEST(WireEncodingTest, ImageIsPlainCdrInMsgOrder) {
  auto participant = OpenTestParticipant("WireEncodingTest.ImageIsPlainCdrInMsgOrder");
  ASSERT_NE(participant, nullptr);
  const std::string topicName = DdsTopicName("wire", CameraTopic::kDepthImage);
  const dds_entity_t topic =
      dds_create_topic(participant->participant(), &sensor_msgs_msg_dds__Image__desc,
                       topicName.c_str(), nullptr, nullptr);
  ASSERT_GT(topic, 0) << dds_strretcode(topic);
  const OwnedQos qos = CameraTopicQos();
  const dds_entity_t reader =
      dds_create_reader(participant->participant(), topic, qos.get(), nullptr);
  const dds_entity_t writer =
      dds_create_writer(participant->participant(), topic, qos.get(), nullptr);
  ASSERT_GT(reader, 0);
  ASSERT_GT(writer, 0);

  uint8_t pixels[] = {0x10, 0x27, 0xe8, 0x03};  // two 16UC1 samples: 10000, 1000
  sensor_msgs_msg_dds__Image_ image{};
  image.header.stamp.sec = 1700000000;
  image.header.stamp.nanosec = 123456000;
  image.header.frame_id = const_cast<char*>("wire_depth_optical_frame");
  image.height = 1;
  image.width = 2;
  image.encoding = const_cast<char*>("16UC1");
  image.is_bigendian = 0;
  image.step = 4;
  image.data._length = image.data._maximum = sizeof pixels;
  image.data._buffer = pixels;
  // The pixels are on the stack, so Cyclone must not free them.
  image.data._release = false;
  ASSERT_EQ(dds_write(writer, &image), DDS_RETCODE_OK);

  struct ddsi_serdata* serdata = nullptr;
  dds_sample_info_t info;
  // Takes the sample in serialized form, with a reference that is ours to release once the bytes
  // are copied out.
  ASSERT_EQ(dds_takecdr(reader, &serdata, 1, &info, DDS_ANY_STATE), 1);
  std::vector<uint8_t> bytes(ddsi_serdata_size(serdata));
  ddsi_serdata_to_ser(serdata, 0, bytes.size(), bytes.data());
  ddsi_serdata_unref(serdata);

  // The options are zero because the body is 72 bytes, already a multiple of four; other string or
  // pixel lengths could change them.
  std::vector<uint8_t> expected = {0x00, 0x01, 0x00, 0x00};  // CDR_LE, no options
  // Built apart from the header because CDR counts alignment from the end of it. The frame id ends
  // at offset 37, so height starts at 40.
  std::vector<uint8_t> body;
  Put32(body, 1700000000);
  Put32(body, 123456000);
  PutString(body, "wire_depth_optical_frame");
  Put32(body, 1);
  Put32(body, 2);
  PutString(body, "16UC1");
  body.push_back(0);  // is_bigendian
  Put32(body, 4);
  // The length of the pixel sequence; the 4 before it is the row step, equal only because the
  // image has one row.
  Put32(body, 4);
  body.insert(body.end(), pixels, pixels + sizeof pixels);
  expected.insert(expected.end(), body.begin(), body.end());
  // The serialized form may end in padding to four bytes (its options say how much).
  ASSERT_GE(bytes.size(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + expected.size()), expected);
}

// `first` must stay alive through the second Open, as it is what holds the domain.
TEST(WireEncodingTest, SecondOpenOfADomainSaysSo) {
  auto first = OpenTestParticipant("WireEncodingTest.SecondOpenOfADomainSaysSo");
  ASSERT_NE(first, nullptr);
  ParticipantSettings settings;
  settings.domainId = first->domainId();
  settings.config = test::kLoopbackOnlyUri;
  std::string error;
  EXPECT_EQ(DdsParticipant::Open(settings, &error), nullptr);
  EXPECT_EQ(error, "cannot start DDS on domain " + std::to_string(first->domainId()) +
                       ": the domain is open in this process already");
}

}  // namespace
}  // namespace depthscope::ros2_wire
