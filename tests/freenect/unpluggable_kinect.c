/* A stand-in libfreenect (libfreenect.so.0.5) for the one thing neither a real Kinect nor the
 * replay library can show here: a Kinect unplugged and plugged in again. One device, serial
 * "TEST0001", offering the millimetre depth mode beside raw 11-bit, and RGB colour. While
 * plugged in and streaming, each freenect_process_events_timeout delivers a depth frame whose
 * every sample is the frame's number (from 1) and a colour frame of that byte; unplugged, it
 * fails, as libfreenect's event processing does, and opening the device fails until
 * unpluggable_kinect_plug(). freenect_set_flag keeps the auto exposure and auto white balance
 * flags (unpluggable_kinect_flag tells them); it has no motor. Only the functions the back end
 * calls are here. */
#include <libfreenect.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct _freenect_context {
  int unused;
};
struct _freenect_device {
  void* user;
  freenect_depth_cb depth_cb;
  freenect_video_cb video_cb;
  int depth_running, video_running;
  freenect_depth_format depth_format;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int plugged = 1;
static int held;
static int chosen_depth_format = -1;
static freenect_device* open_device;
static uint32_t frame_number;
static int auto_exposure_flag = -1, auto_white_balance_flag = -1; /* -1: never set */
static uint16_t depth_frame[640 * 480];
static uint8_t colour_frame[640 * 480 * 3];

__attribute__((visibility("default"))) void unpluggable_kinect_unplug(void) {
  pthread_mutex_lock(&lock);
  plugged = 0;
  pthread_mutex_unlock(&lock);
}
__attribute__((visibility("default"))) void unpluggable_kinect_plug(void) {
  pthread_mutex_lock(&lock);
  plugged = 1;
  pthread_mutex_unlock(&lock);
}
/* While held, event processing delivers no frame. */
__attribute__((visibility("default"))) void unpluggable_kinect_hold(int hold) {
  pthread_mutex_lock(&lock);
  held = hold;
  pthread_mutex_unlock(&lock);
}
/* The depth format the back end chose last. */
__attribute__((visibility("default"))) int unpluggable_kinect_depth_format(void) {
  pthread_mutex_lock(&lock);
  const int format = chosen_depth_format;
  pthread_mutex_unlock(&lock);
  return format;
}

/* The value freenect_set_flag gave `flag` last, -1 before any. */
__attribute__((visibility("default"))) int unpluggable_kinect_flag(int flag) {
  pthread_mutex_lock(&lock);
  const int value = flag == FREENECT_AUTO_EXPOSURE        ? auto_exposure_flag
                    : flag == FREENECT_AUTO_WHITE_BALANCE ? auto_white_balance_flag
                                                          : -1;
  pthread_mutex_unlock(&lock);
  return value;
}

int freenect_set_flag(freenect_device* dev, freenect_flag flag, freenect_flag_value value) {
  (void)dev;
  pthread_mutex_lock(&lock);
  int result = plugged ? 0 : -1;
  if (result == 0 && flag == FREENECT_AUTO_EXPOSURE) {
    auto_exposure_flag = value;
  } else if (result == 0 && flag == FREENECT_AUTO_WHITE_BALANCE) {
    auto_white_balance_flag = value;
  } else {
    result = -1;
  }
  pthread_mutex_unlock(&lock);
  return result;
}

static freenect_frame_mode mode(freenect_resolution resolution, int32_t format, int32_t bytes,
                                int8_t bits) {
  freenect_frame_mode m;
  memset(&m, 0, sizeof m);
  m.resolution = resolution;
  m.dummy = format;
  m.bytes = bytes;
  m.width = 640;
  m.height = 480;
  m.data_bits_per_pixel = bits;
  m.framerate = 30;
  m.is_valid = 1;
  return m;
}

int freenect_init(freenect_context** ctx, freenect_usb_context* usb) {
  (void)usb;
  *ctx = calloc(1, sizeof(freenect_context));
  return 0;
}
int freenect_shutdown(freenect_context* ctx) {
  free(ctx);
  return 0;
}
void freenect_set_log_level(freenect_context* ctx, freenect_loglevel level) {
  (void)ctx;
  (void)level;
}
void freenect_select_subdevices(freenect_context* ctx, freenect_device_flags subdevs) {
  (void)ctx;
  (void)subdevs;
}
int freenect_num_devices(freenect_context* ctx) {
  (void)ctx;
  return 1;
}
int freenect_list_device_attributes(freenect_context* ctx,
                                    struct freenect_device_attributes** list) {
  (void)ctx;
  *list = calloc(1, sizeof(struct freenect_device_attributes));
  (*list)->camera_serial = "TEST0001";
  return 1;
}
void freenect_free_device_attributes(struct freenect_device_attributes* list) {
  free(list);
}
int freenect_get_depth_mode_count(void) {
  return 2;
}
freenect_frame_mode freenect_get_depth_mode(int index) {
  return index == 0 ? mode(FREENECT_RESOLUTION_MEDIUM, FREENECT_DEPTH_11BIT, 614400, 11)
                    : mode(FREENECT_RESOLUTION_MEDIUM, FREENECT_DEPTH_MM, 614400, 16);
}
int freenect_get_video_mode_count(void) {
  return 1;
}
freenect_frame_mode freenect_get_video_mode(int index) {
  (void)index;
  return mode(FREENECT_RESOLUTION_MEDIUM, FREENECT_VIDEO_RGB, 921600, 24);
}
int freenect_open_device_by_camera_serial(freenect_context* ctx, freenect_device** dev,
                                          const char* serial) {
  (void)ctx;
  pthread_mutex_lock(&lock);
  const int ok = plugged && strcmp(serial, "TEST0001") == 0;
  pthread_mutex_unlock(&lock);
  if (!ok) return -1;
  *dev = calloc(1, sizeof(freenect_device));
  open_device = *dev;
  return 0;
}
int freenect_open_device(freenect_context* ctx, freenect_device** dev, int index) {
  (void)index;
  return freenect_open_device_by_camera_serial(ctx, dev, "TEST0001");
}
int freenect_close_device(freenect_device* dev) {
  if (open_device == dev) open_device = NULL;
  free(dev);
  return 0;
}
void freenect_set_user(freenect_device* dev, void* user) {
  dev->user = user;
}
void* freenect_get_user(freenect_device* dev) {
  return dev->user;
}
void freenect_set_depth_callback(freenect_device* dev, freenect_depth_cb cb) {
  dev->depth_cb = cb;
}
void freenect_set_video_callback(freenect_device* dev, freenect_video_cb cb) {
  dev->video_cb = cb;
}
int freenect_set_depth_mode(freenect_device* dev, const freenect_frame_mode m) {
  dev->depth_format = m.depth_format;
  pthread_mutex_lock(&lock);
  chosen_depth_format = (int)m.depth_format;
  pthread_mutex_unlock(&lock);
  return 0;
}
int freenect_set_video_mode(freenect_device* dev, const freenect_frame_mode m) {
  (void)dev;
  (void)m;
  return 0;
}
int freenect_start_depth(freenect_device* dev) {
  dev->depth_running = 1;
  return 0;
}
int freenect_start_video(freenect_device* dev) {
  dev->video_running = 1;
  return 0;
}
int freenect_stop_depth(freenect_device* dev) {
  dev->depth_running = 0;
  return 0;
}
int freenect_stop_video(freenect_device* dev) {
  dev->video_running = 0;
  return 0;
}
int freenect_process_events_timeout(freenect_context* ctx, struct timeval* timeout) {
  (void)ctx;
  (void)timeout;
  pthread_mutex_lock(&lock);
  const int now_plugged = plugged, now_held = held;
  pthread_mutex_unlock(&lock);
  if (!now_plugged) return -1;
  const struct timespec pause = {0, 5 * 1000 * 1000};
  nanosleep(&pause, NULL);
  freenect_device* dev = open_device;
  if (dev == NULL || now_held) return 0;
  ++frame_number;
  for (size_t i = 0; i < 640 * 480; ++i) depth_frame[i] = (uint16_t)frame_number;
  memset(colour_frame, (int)(frame_number & 0xFF), sizeof colour_frame);
  if (dev->depth_running) dev->depth_cb(dev, depth_frame, frame_number);
  if (dev->video_running) dev->video_cb(dev, colour_frame, frame_number);
  return 0;
}
int freenect_process_events(freenect_context* ctx) {
  return freenect_process_events_timeout(ctx, NULL);
}
