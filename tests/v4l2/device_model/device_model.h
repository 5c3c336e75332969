// A model of the kernel's uvcvideo driver serving V4L2 nodes under a test folder, for the V4L2
// back end's tests (the back end's test seam is DEPTHSCOPE_V4L2_ROOT, v4l2/node_tree.h).
//
// How it reaches the back end: this library defines open, open64, openat, openat64, close,
// ioctl, mmap and poll. Linked into a test program (which exports them, -rdynamic), they
// interpose on libc's for every library the program loads, the back end included; a call that
// is not for a model node goes on to the next definition (dlsym RTLD_NEXT: libc's, or a
// sanitizer's interceptor). Linking rather than preloading keeps the sanitizers' runtime
// first in the process, as ASan requires, and lets a test call the model directly.
//
// What it serves: Install() writes ROOT/dev/videoN (empty files: the model answers for them)
// and a sysfs tree (ROOT/sys/class/video4linux/videoN/device -> a USB interface folder whose
// parent holds idVendor, idProduct, serial, product). An open node is an eventfd
// (EFD_SEMAPHORE) that holds one count per frame waiting, so that poll needs no help; the
// buffers are one memfd, which mmap of the node maps. QUERYCAP, ENUM_FMT, ENUM_FRAMESIZES,
// ENUM_FRAMEINTERVALS (discrete, or a step range), S_FMT, S_PARM, REQBUFS, QUERYBUF, QBUF, DQBUF,
// STREAMON and STREAMOFF are answered as uvcvideo does; anything else gives ENOTTY. A streaming
// node's thread fills the next queued buffer once per frame interval (pattern.h), holding at most
// one frame waiting, as a camera whose reader keeps up.
//
// Faults: frames flagged V4L2_BUF_FLAG_ERROR or short (half their bytes), a per-node frame
// period (a slow camera), a node that refuses to open (EACCES), Unplug(): every open node of
// the camera fails with ENODEV and polls POLLERR, and its nodes leave the tree, and Replug().
//
// Threads: every function may be called from any thread; one mutex guards the model.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace depthscope::v4l2model {

// Sizes or intervals given as a range (ENUM_FRAMESIZES / ENUM_FRAMEINTERVALS index 0 only),
// as some UVC and most non-UVC drivers give them.
struct SizeRange {
  uint32_t type = V4L2_FRMSIZE_TYPE_STEPWISE;  // or V4L2_FRMSIZE_TYPE_CONTINUOUS
  v4l2_frmsize_stepwise range{};
};
struct IntervalRange {
  uint32_t type = V4L2_FRMIVAL_TYPE_STEPWISE;  // or V4L2_FRMIVAL_TYPE_CONTINUOUS
  v4l2_frmival_stepwise range{};
};

struct Format {
  uint32_t fourcc = 0;
  std::vector<std::pair<uint32_t, uint32_t>> sizes;  // width, height
  std::vector<uint32_t> framesPerSecond;             // offered at every size
  std::optional<SizeRange> sizeRange;                // in place of `sizes`
  std::optional<IntervalRange> intervalRange;        // in place of `framesPerSecond`
};

// A kernel control of a node (VIDIOC_QUERYCTRL, G_CTRL, S_CTRL; a menu's items QUERYMENU).
// Its value is the node's, kept while the model is installed (as the driver keeps it while the
// camera is plugged in): every descriptor of the node sees it.
struct Control {
  uint32_t id = 0;
  uint32_t type = 0;  // V4L2_CTRL_TYPE_...
  int32_t minimum = 0, maximum = 0, step = 1, defaultValue = 0;
  std::set<int32_t> menu;  // a menu's items (the others between minimum and maximum are gaps)
};

struct Node {
  int number = 0;       // ROOT/dev/video<number>
  bool capture = true;  // false: a metadata node (no video capture)
  bool denied = false;  // open fails with EACCES
  std::vector<Format> formats;
  std::vector<Control> controls;
};

struct Camera {
  std::string usbFolder;  // the USB device's sysfs folder name ("1-2")
  std::string vendorId, productId, serial, product;
  std::vector<Node> nodes;
};

// A depth camera (video0 Z16, video1 metadata, video2 YUYV, video3 infrared: Y8I 848x480, GREY
// and Y16 640x480; serial DC0001), a webcam (video4 MJPG and YUYV; serial WC0002) and a node
// that refuses to open (video6). The depth camera's colour node has uvcvideo's exposure menu
// (manual 1, aperture priority 3; default 3), exposure 3 to 2047 (100 µs; default 166), gain 0
// to 128 in steps of 2 (default 64) and auto white balance (default 1); the webcam has the
// exposure menu (default 3) and exposure 1 to 5000 (default 156), no gain nor white balance.
// No other node has a control.
std::vector<Camera> StandardCameras();

// A camera whose one node (video8; serial SW0008) gives its sizes as a step range: Z16 from
// 160x120 to 1280x720 in steps of 16x8, at intervals from 1/60 s to 1/5 s in steps of 1/60 s.
Camera StepwiseCamera();

// Writes `cameras` under `root` (which must exist) and serves them from now on, forgetting any
// earlier installation and faults. Only while no model node is open.
void Install(const std::string& root, const std::vector<Camera>& cameras);

struct NodeFaults {
  std::set<uint32_t> errorFrames;  // frame numbers (from 0 at each STREAMON) flagged as errors
  std::set<uint32_t> shortFrames;  // frame numbers delivered with half their bytes
  uint32_t periodMs = 0;           // the frame period; 0: the interval set (S_PARM)
};
void SetFaults(int node, const NodeFaults& faults);

// Unplugs the camera of `usbFolder`: its open nodes fail with ENODEV and poll POLLERR, its
// nodes and sysfs links leave the tree.
void Unplug(const std::string& usbFolder);

// Plugs `camera`, one the model did not serve, in after Install: its nodes and sysfs folders
// arrive in the tree and are served from now on (a camera arriving while the back end runs).
void Plug(const Camera& camera);

// Plugs the camera of `usbFolder` in again: its nodes are back in the tree, each node opened
// from now on served afresh (nodes opened before stay lost).
void Replug(const std::string& usbFolder);

// The timestamp (CLOCK_MONOTONIC, microseconds) node `node` gave frame `frame` since its last
// STREAMON, or -1 when it gave none.
int64_t GivenStampMicroseconds(int node, uint32_t frame);

// The value of node `node`'s kernel control `id` now (its default until set), or -1 when the
// node has no such control.
int32_t ControlValue(int node, uint32_t id);

// Model nodes open now.
int OpenNodes();

}  // namespace depthscope::v4l2model
