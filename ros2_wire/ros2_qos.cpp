#include "ros2_wire/ros2_qos.h"

namespace depthscope::ros2_wire {

OwnedQos CameraTopicQos() {
  OwnedQos qos(dds_create_qos());
  // The longest a write may wait for room in the writer's history.
  dds_qset_reliability(qos.get(), DDS_RELIABILITY_RELIABLE, DDS_MSECS(100));
  dds_qset_durability(qos.get(), DDS_DURABILITY_VOLATILE);
  dds_qset_history(qos.get(), DDS_HISTORY_KEEP_LAST, kCameraTopicDepth);
  const dds_data_representation_id_t xcdr1 = DDS_DATA_REPRESENTATION_XCDR1;
  dds_qset_data_representation(qos.get(), 1, &xcdr1);
  return qos;
}

}  // namespace depthscope::ros2_wire
