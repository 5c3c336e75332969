/* A stand-in libfreenect (libfreenect.so.0.5) for the one thing neither a real Kinect nor the
 * replay library can show here: a Kinect unplugged and plugged in again. One device, serial
 * "TEST0001", offering the millimetre and registered depth modes beside raw 11-bit, and RGB
 * colour (the replay library lists no registered mode and aborts when asked for one). While
 * plugged in and streaming, each freenect_process_events_timeout delivers a depth frame whose
 * every sample is the frame's number (from 1), plus kRegisteredOffset in the registered mode so
 * that a reader tells the modes apart, and a colour frame of that byte; unplugged, it
 * fails, as libfreenect's event processing does, and opening the device fails until
 * unpluggable_kinect_plug(). freenect_set_flag keeps the auto exposure and auto white balance
 * flags (unpluggable_kinect_flag tells them); it has no motor. Only the functions the back end
 * calls are here.
 * UNPLUGGABLE_KINECT_DEVICES=2 (read by freenect_init) adds a second Kinect, serial
 * "TEST0002", whose depth samples are the frame's number plus 1000, so that two cameras' frames
 * are told apart; unplugging takes both. The contexts made and alive are counted, for the
 * check that one process makes one. */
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

enum { kRegisteredOffset = 4096 };

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int plugged = 1;
static int held;
static int chosen_depth_format = -1;
#define MAX_DEVICES 2
static const char* const serials[MAX_DEVICES] = {"TEST0001", "TEST0002"};
static int device_count = 1;
static int contexts_made, contexts_alive;
static freenect_device* open_devices[MAX_DEVICES];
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

/* The contexts freenect_init made, and those not shut down yet. */
__attribute__((visibility("default"))) int unpluggable_kinect_contexts_made(void) {
  pthread_mutex_lock(&lock);
  const int made = contexts_made;
  pthread_mutex_unlock(&lock);
  return made;
}
__attribute__((visibility("default"))) int unpluggable_kinect_contexts_alive(void) {
  pthread_mutex_lock(&lock);
  const int alive = contexts_alive;
  pthread_mutex_unlock(&lock);
  return alive;
}

int freenect_init(freenect_context** ctx, freenect_usb_context* usb) {
  (void)usb;
  const char* devices = getenv("UNPLUGGABLE_KINECT_DEVICES");
  pthread_mutex_lock(&lock);
  device_count = devices != NULL && strcmp(devices, "2") == 0 ? 2 : 1;
  ++contexts_made;
  ++contexts_alive;
  pthread_mutex_unlock(&lock);
  *ctx = calloc(1, sizeof(freenect_context));
  return 0;
}
int freenect_shutdown(freenect_context* ctx) {
  pthread_mutex_lock(&lock);
  --contexts_alive;
  pthread_mutex_unlock(&lock);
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
  return device_count;
}
int freenect_list_device_attributes(freenect_context* ctx,
                                    struct freenect_device_attributes** list) {
  (void)ctx;
  struct freenect_device_attributes* head = NULL;
  for (int i = device_count - 1; i >= 0; --i) {
    struct freenect_device_attributes* entry = calloc(1, sizeof *entry);
    entry->camera_serial = serials[i];
    entry->next = head;
    head = entry;
  }
  *list = head;
  return device_count;
}
void freenect_free_device_attributes(struct freenect_device_attributes* list) {
  while (list != NULL) {
    struct freenect_device_attributes* next = list->next;
    free(list);
    list = next;
  }
}
int freenect_get_depth_mode_count(void) {
  return 3;
}
freenect_frame_mode freenect_get_depth_mode(int index) {
  const freenect_depth_format formats[] = {FREENECT_DEPTH_11BIT, FREENECT_DEPTH_MM,
                                           FREENECT_DEPTH_REGISTERED};
  return mode(FREENECT_RESOLUTION_MEDIUM, formats[index], 614400, index == 0 ? 11 : 16);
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
  int index = -1;
  for (int i = 0; i < device_count; ++i) {
    if (strcmp(serial, serials[i]) == 0) index = i;
  }
  pthread_mutex_lock(&lock);
  const int ok = plugged && index >= 0;
  pthread_mutex_unlock(&lock);
  if (!ok) return -1;
  *dev = calloc(1, sizeof(freenect_device));
  open_devices[index] = *dev;
  return 0;
}
int freenect_open_device(freenect_context* ctx, freenect_device** dev, int index) {
  return freenect_open_device_by_camera_serial(
      ctx, dev, serials[index > 0 && index < device_count ? index : 0]);
}
int freenect_close_device(freenect_device* dev) {
  for (int i = 0; i < MAX_DEVICES; ++i) {
    if (open_devices[i] == dev) open_devices[i] = NULL;
  }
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
  /* As libfreenect: the mode changes only while the depth stream is stopped. */
  if (dev->depth_running) return -1;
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
  if (now_held) return 0;
  ++frame_number;
  for (int k = 0; k < MAX_DEVICES; ++k) {
    freenect_device* dev = open_devices[k];
    if (dev == NULL) continue;
    const uint32_t offset = dev->depth_format == FREENECT_DEPTH_REGISTERED ? kRegisteredOffset : 0;
    for (size_t i = 0; i < 640 * 480; ++i)
      depth_frame[i] = (uint16_t)(frame_number + 1000 * k + offset);
    memset(colour_frame, (int)(frame_number & 0xFF), sizeof colour_frame);
    if (dev->depth_running) dev->depth_cb(dev, depth_frame, frame_number);
    if (dev->video_running) dev->video_cb(dev, colour_frame, frame_number);
  }
  return 0;
}
int freenect_process_events(freenect_context* ctx) {
  return freenect_process_events_timeout(ctx, NULL);
}
