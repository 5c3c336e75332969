// Pixel buffers handed from frame to frame. Each frame still owns its buffers (NumPy's arrays
// keep them alive), but a buffer a released frame gave back is filled again instead of freed:
// allocating and faulting in fresh megabytes for every 640x480 frame halved the frame rate.
//
// Threads: Take and the buffers' release from any thread (NumPy releases arrays wherever the
// last reference goes); a mutex guards the few buffers kept. The pool lives as long as the
// last buffer taken from it.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace depthscope::python {

template <class T>
class RecycledBuffers : public std::enable_shared_from_this<RecycledBuffers<T>> {
 public:
  // Gives a buffer back to its pool (or frees it when the pool keeps enough).
  struct GiveBack {
    std::shared_ptr<RecycledBuffers> pool;
    size_t count = 0;
    void operator()(T* buffer) const { pool->Keep(buffer, count); }
  };
  using Buffer = std::unique_ptr<T[], GiveBack>;

  // Buffers kept for reuse: a frame in the caller's hands, the next being filled, and slack.
  static constexpr size_t kKept = 4;

  // Made only as shared: the buffers taken keep the pool alive.
  static std::shared_ptr<RecycledBuffers> Make() {
    return std::shared_ptr<RecycledBuffers>(new RecycledBuffers());
  }
  ~RecycledBuffers() {
    for (Kept& kept : free_) delete[] kept.buffer;
  }
  RecycledBuffers(const RecycledBuffers&) = delete;
  RecycledBuffers& operator=(const RecycledBuffers&) = delete;

  // A buffer of `count` elements, its contents undefined: a kept one of that size, else new.
  Buffer Take(size_t count) {
    T* buffer = nullptr;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->count == count) {
          buffer = it->buffer;
          free_.erase(it);
          break;
        }
      }
    }
    if (buffer == nullptr) buffer = new T[count];
    return Buffer(buffer, GiveBack{this->shared_from_this(), count});
  }

 private:
  struct Kept {
    T* buffer;
    size_t count;
  };

  RecycledBuffers() = default;

  void Keep(T* buffer, size_t count) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (free_.size() < kKept) {
        free_.push_back(Kept{buffer, count});
        return;
      }
    }
    delete[] buffer;
  }

  std::mutex mutex_;
  std::vector<Kept> free_;
};

}  // namespace depthscope::python
