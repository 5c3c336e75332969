/*
 * Makes one reader per camera topic on a borrowed participant and joins all five to one waitset,
 * so that a caller can wait for data and then empty the readers. Samples go from Cyclone's loaned
 * memory through a copy function into plain structs, which stay good after the loan is returned.
 * Wait only signals that something is there and Take removes it, so the two are meant to
 * alternate.
 */
#include "tests/ros2/topic_listener.h"

#include "ros2_wire/ros2_messages.h"
#include "ros2_wire/ros2_names.h"
#include "ros2_wire/ros2_qos.h"

namespace depthscope::test {

using ros2_wire::CameraTopic;

namespace {

// The topic handle is not kept: the topic stays a child of the participant and goes when that
// does.
dds_entity_t MakeReader(dds_entity_t participant, const std::string& ns, CameraTopic topic,
                        const dds_topic_descriptor_t* descriptor) {
  const ros2_wire::OwnedQos qos = ros2_wire::CameraTopicQos();
  const std::string name = ros2_wire::DdsTopicName(ns, topic);
  const dds_entity_t t =
      dds_create_topic(participant, descriptor, name.c_str(), qos.get(), nullptr);
  // The readers keep every sample until taken: a test thread slowed down (by a sanitizer, a
  // loaded machine) must not lose frames of its own making. The writers' QoS is as published.
  dds_qset_history(qos.get(), DDS_HISTORY_KEEP_ALL, 0);
  // The history was changed after the topic was made, so only the reader carries keep-all.
  return dds_create_reader(participant, t, qos.get(), nullptr);
}

// Takes every sample of `reader` as Message, handing each valid one to `copy`.
template <typename Message, typename Copy>
void TakeAll(dds_entity_t reader, Copy copy) {
  constexpr int kBatch = 8;
  while (true) {
    // Null pointers ask Cyclone to lend its own samples, so the array is cleared afresh on each
    // pass.
    void* samples[kBatch] = {};
    dds_sample_info_t infos[kBatch];
    const int32_t n = dds_take(reader, samples, infos, kBatch, kBatch);
    // Zero means the reader is empty and a negative count is an error; both end the loop. Twenty
    // waiting samples come as 8, 8, 4 and then 0.
    if (n <= 0) return;
    for (int32_t i = 0; i < n; ++i) {
      // A sample without valid data only reports a change of instance state, so it is dropped.
      if (infos[i].valid_data) copy(*static_cast<const Message*>(samples[i]));
    }
    // The loaned memory may be reused from here on, so `copy` must have kept no pointer into it.
    dds_return_loan(reader, samples, n);
  }
}

ReceivedImage CopyImage(const sensor_msgs_msg_dds__Image_& m) {
  ReceivedImage r;
  r.sec = m.header.stamp.sec;
  r.nanosec = m.header.stamp.nanosec;
  r.frameId = m.header.frame_id;
  r.height = m.height;
  r.width = m.width;
  r.encoding = m.encoding;
  r.isBigendian = m.is_bigendian;
  r.step = m.step;
  r.data.assign(m.data._buffer, m.data._buffer + m.data._length);
  return r;
}

ReceivedInfo CopyInfo(const sensor_msgs_msg_dds__CameraInfo_& m) {
  ReceivedInfo r;
  r.sec = m.header.stamp.sec;
  r.nanosec = m.header.stamp.nanosec;
  r.frameId = m.header.frame_id;
  r.height = m.height;
  r.width = m.width;
  r.distortionModel = m.distortion_model;
  r.d.assign(m.d._buffer, m.d._buffer + m.d._length);
  std::copy(m.k, m.k + 9, r.k);
  std::copy(m.r, m.r + 9, r.r);
  std::copy(m.p, m.p + 12, r.p);
  return r;
}

ReceivedCloud CopyCloud(const sensor_msgs_msg_dds__PointCloud2_& m) {
  ReceivedCloud r;
  r.sec = m.header.stamp.sec;
  r.nanosec = m.header.stamp.nanosec;
  r.frameId = m.header.frame_id;
  r.height = m.height;
  r.width = m.width;
  for (uint32_t i = 0; i < m.fields._length; ++i) {
    const auto& f = m.fields._buffer[i];
    r.fields.push_back({f.name, f.offset, f.datatype, f.count});
  }
  r.isBigendian = m.is_bigendian;
  r.pointStep = m.point_step;
  r.rowStep = m.row_step;
  r.isDense = m.is_dense;
  r.data.assign(m.data._buffer, m.data._buffer + m.data._length);
  return r;
}

}  // namespace

TopicListener::TopicListener(dds_entity_t p, const std::string& ns) {
  depthReader = MakeReader(p, ns, CameraTopic::kDepthImage, &sensor_msgs_msg_dds__Image__desc);
  colourReader = MakeReader(p, ns, CameraTopic::kColourImage, &sensor_msgs_msg_dds__Image__desc);
  depthInfoReader =
      MakeReader(p, ns, CameraTopic::kDepthInfo, &sensor_msgs_msg_dds__CameraInfo__desc);
  colourInfoReader =
      MakeReader(p, ns, CameraTopic::kColourInfo, &sensor_msgs_msg_dds__CameraInfo__desc);
  pointsReader =
      MakeReader(p, ns, CameraTopic::kDepthPoints, &sensor_msgs_msg_dds__PointCloud2__desc);
  waitset = dds_create_waitset(p);
  for (dds_entity_t reader :
       {depthReader, colourReader, depthInfoReader, colourInfoReader, pointsReader}) {
    // The condition holds while the reader has any sample, read or not, so Wait returns at once
    // until Take has emptied the readers.
    const dds_entity_t condition = dds_create_readcondition(reader, DDS_ANY_STATE);
    dds_waitset_attach(waitset, condition, reader);
  }
}

// The participant deletes the readers with itself; a listener gone before it deletes its own.
TopicListener::~TopicListener() {
  // The waitset goes first, then the readers, each taking its read condition with it.
  for (dds_entity_t e :
       {waitset, depthReader, colourReader, depthInfoReader, colourInfoReader, pointsReader}) {
    dds_delete(e);
  }
}

// Appends and does not clear, so repeated calls gather samples. Order is kept within a topic's
// vector, not across topics.
void TopicListener::Take(Received* received) {
  TakeAll<sensor_msgs_msg_dds__Image_>(
      depthReader, [&](const auto& m) { received->depth.push_back(CopyImage(m)); });
  TakeAll<sensor_msgs_msg_dds__Image_>(
      colourReader, [&](const auto& m) { received->colour.push_back(CopyImage(m)); });
  TakeAll<sensor_msgs_msg_dds__CameraInfo_>(
      depthInfoReader, [&](const auto& m) { received->depthInfo.push_back(CopyInfo(m)); });
  TakeAll<sensor_msgs_msg_dds__CameraInfo_>(
      colourInfoReader, [&](const auto& m) { received->colourInfo.push_back(CopyInfo(m)); });
  TakeAll<sensor_msgs_msg_dds__PointCloud2_>(
      pointsReader, [&](const auto& m) { received->points.push_back(CopyCloud(m)); });
}

// Returns nothing to tell data from a timeout; the caller finds out by calling Take.
void TopicListener::Wait(std::chrono::milliseconds timeout) {
  dds_waitset_wait(waitset, nullptr, 0, DDS_MSECS(timeout.count()));
}

// Speaks for the depth image reader alone: the other four may not be matched yet. A failed query
// counts as 0.
uint32_t TopicListener::MatchedWriters() {
  dds_subscription_matched_status_t status;
  if (dds_get_subscription_matched_status(depthReader, &status) != DDS_RETCODE_OK) return 0;
  return status.current_count;
}

}  // namespace depthscope::test
