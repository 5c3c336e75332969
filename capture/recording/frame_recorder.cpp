#include "capture/recording/frame_recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "capture/playback/png_io.h"

namespace depthscope::recording {

namespace {

size_t PixelBytes(rgbd::StreamKind kind) {
  return kind == rgbd::StreamKind::kDepth ? 2 : 4;
}

bool MakeFolder(const std::string& path, std::FILE* diagnostics) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    std::fprintf(diagnostics, "depthscope: %s: not a folder; not recording\n", path.c_str());
    return false;
  }
  std::fprintf(diagnostics, "depthscope: %s: cannot create: %s; not recording\n", path.c_str(),
               std::strerror(errno));
  return false;
}

}  // namespace

FrameRecorder::FrameRecorder(std::string folder, size_t queueSlots, size_t slotBytes,
                             std::FILE* diagnostics)
    : folder_(std::move(folder)), diagnostics_(diagnostics), queue_(queueSlots, slotBytes) {}

std::unique_ptr<FrameRecorder> FrameRecorder::Start(const std::string& folder,
                                                    const std::vector<RecordedStream>& streams,
                                                    double depthScale, size_t queueSlots,
                                                    std::FILE* diagnostics) {
  size_t slotBytes = 0;
  for (const RecordedStream& s : streams) {
    slotBytes = std::max(slotBytes, size_t{s.width} * s.height * PixelBytes(s.kind));
  }
  if (!MakeFolder(folder, diagnostics)) return nullptr;
  std::unique_ptr<FrameRecorder> recorder(
      new FrameRecorder(folder, queueSlots, slotBytes, diagnostics));
  for (const RecordedStream& s : streams) {
    if (recorder->Find(s.kind) != nullptr) continue;
    if (!MakeFolder(rgbd::PathIn(folder, rgbd::FolderName(s.kind)), diagnostics)) return nullptr;
    const std::string listPath = rgbd::PathIn(folder, rgbd::ListName(s.kind));
    StreamFiles files;
    files.stream = s;
    files.list = std::fopen(listPath.c_str(), "w");
    if (files.list == nullptr) {
      std::fprintf(diagnostics, "depthscope: %s: cannot create: %s; not recording\n",
                   listPath.c_str(), std::strerror(errno));
      return nullptr;  // the destructor closes the lists already open
    }
    std::fputs(rgbd::ListHeader(s.kind, "depthscope recording").c_str(), files.list);
    std::fflush(files.list);
    recorder->streams_.push_back(files);
    if (s.kind == rgbd::StreamKind::kDepth) {
      std::string error;
      if (!rgbd::WriteDepthScale(folder, depthScale, &error)) {
        std::fprintf(diagnostics, "depthscope: %s; not recording\n", error.c_str());
        return nullptr;
      }
    }
  }
  recorder->writer_ = std::thread([r = recorder.get()] { r->Write(); });
  return recorder;
}

FrameRecorder::~FrameRecorder() {
  queue_.Close();
  if (writer_.joinable()) {
    writer_.join();
    std::fprintf(diagnostics_, "depthscope: recorded %llu frames to %s, %llu dropped%s\n",
                 static_cast<unsigned long long>(Written()), folder_.c_str(),
                 static_cast<unsigned long long>(Dropped()),
                 failed_ > 0 ? " (some could not be written, see above)" : "");
  }
  for (StreamFiles& files : streams_) {
    if (files.list != nullptr) std::fclose(files.list);
  }
}

FrameRecorder::StreamFiles* FrameRecorder::Find(rgbd::StreamKind kind) {
  for (StreamFiles& files : streams_) {
    if (files.stream.kind == kind) return &files;
  }
  return nullptr;
}

bool FrameRecorder::Submit(rgbd::StreamKind kind, double stamp, const uint8_t* pixels, size_t pitch,
                           uint32_t width, uint32_t height) {
  StreamFiles* files = Find(kind);
  const size_t rowBytes = size_t{width} * PixelBytes(kind);
  FrameSlot* slot = files != nullptr && pixels != nullptr && pitch >= rowBytes &&
                            width == files->stream.width && height == files->stream.height
                        ? queue_.Acquire()
                        : nullptr;
  if (slot == nullptr) return false;
  if (stamp <= files->lastStamp) stamp = files->lastStamp + 1e-6;
  files->lastStamp = stamp;
  slot->kind = kind;
  slot->stamp = stamp;
  slot->width = width;
  slot->height = height;
  slot->pitch = rowBytes;
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(slot->pixels.get() + y * rowBytes, pixels + y * pitch, rowBytes);
  }
  queue_.Publish(slot);
  return true;
}

uint64_t FrameRecorder::Dropped() const {
  return queue_.Dropped();
}

void FrameRecorder::Write() {
  while (FrameSlot* slot = queue_.Next()) {
    StreamFiles* files = Find(slot->kind);
    const std::string stamp = rgbd::StampText(slot->stamp);
    const std::string file = std::string(rgbd::FolderName(slot->kind)) + "/" + stamp + ".png";
    std::string error;
    const rgbd::PngKind kind =
        slot->kind == rgbd::StreamKind::kDepth ? rgbd::PngKind::kDepth16 : rgbd::PngKind::kRgb8;
    if (rgbd::EncodePng(rgbd::PathIn(folder_, file), kind, slot->width, slot->height,
                        slot->pixels.get(), slot->pitch, &error)) {
      std::fprintf(files->list, "%s %s\n", stamp.c_str(), file.c_str());
      std::fflush(files->list);
      written_.fetch_add(1, std::memory_order_release);
    } else {
      std::fprintf(diagnostics_, "depthscope: %s; frame not recorded\n", error.c_str());
      ++failed_;
    }
    queue_.Recycle(slot);
  }
}

}  // namespace depthscope::recording
