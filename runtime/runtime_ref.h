// Owning references to runtime objects.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace depthscope {

// Owns one reference to a runtime object: resetting or destroying it calls Release() and
// leaves it null. Holds exactly one T*, so a runtime out parameter can write into it.
template <typename T>
class RuntimeRef {
 public:
  RuntimeRef() = default;
  // Adopts a reference the caller owns.
  explicit RuntimeRef(T* adopted) : ptr_(adopted) {}
  RuntimeRef(const RuntimeRef&) = delete;
  RuntimeRef& operator=(const RuntimeRef&) = delete;
  RuntimeRef(RuntimeRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  RuntimeRef& operator=(RuntimeRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.ptr_, nullptr));
    return *this;
  }
  ~RuntimeRef() { reset(); }

  // Releases the held reference (if any) and adopts `adopted`.
  void reset(T* adopted = nullptr) {
    T* old = std::exchange(ptr_, adopted);
    if (old != nullptr) old->Release();
  }
  // Gives up ownership without releasing.
  [[nodiscard]] T* detach() { return std::exchange(ptr_, nullptr); }
  // Releases the held reference and returns the slot for an out parameter to fill.
  T** put() {
    reset();
    return &ptr_;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

// A fixed number of owning references, all null when made, stored contiguously so that
// the runtime can fill them as a plain T** array. Allocates only when made.
template <typename T>
class RuntimeRefArray {
 public:
  explicit RuntimeRefArray(size_t count)
      : entries_(std::make_unique<T*[]>(count)), count_(count) {}
  RuntimeRefArray(const RuntimeRefArray&) = delete;
  RuntimeRefArray& operator=(const RuntimeRefArray&) = delete;
  ~RuntimeRefArray() { ReleaseAll(); }

  size_t size() const { return count_; }
  T* operator[](size_t i) const { return entries_[i]; }
  // Releases entry i and leaves it null.
  void Reset(size_t i) {
    T* old = std::exchange(entries_[i], nullptr);
    if (old != nullptr) old->Release();
  }
  void ReleaseAll() {
    for (size_t i = 0; i < count_; ++i) Reset(i);
  }
  // The entries as a plain array for a callee to fill; entries it writes become owned here.
  T** data() { return entries_.get(); }
  // The first non-null entry, or null.
  T* FirstSet() const {
    for (size_t i = 0; i < count_; ++i)
      if (entries_[i] != nullptr) return entries_[i];
    return nullptr;
  }

 private:
  std::unique_ptr<T*[]> entries_;
  size_t count_;
};

}  // namespace depthscope
