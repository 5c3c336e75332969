// The frame cycle allocates nothing once the first frame has come. This binary replaces the
// global allocation functions to count the allocations made on the thread that drives the
// pipeline. The runtime's own threads are not counted; allocations its code makes on this thread
// are counted apart, so that a failure says whose they are (vcam sizes its read records when
// the profile is set, so neither side allocates per frame).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "pipeline/util_pipeline.h"
#include "runtime/runtime_ref.h"
#include "tests/pipeline/vcam_env.h"
#include "vcam/vcam.h"

namespace {

thread_local bool countingHere = false;
thread_local long allocationsHere = 0;
thread_local long runtimeAllocationsHere = 0;
void* runtimeBase = nullptr;  // where libvcam.so is loaded

// `caller` is the code that called the allocation function.
__attribute__((noinline)) void Count(void* caller) {
  if (!countingHere) return;
  Dl_info info{};
  if (runtimeBase != nullptr && dladdr(caller, &info) != 0 && info.dli_fbase == runtimeBase) {
    ++runtimeAllocationsHere;
  } else {
    ++allocationsHere;
  }
}

void* Allocate(std::size_t size, void* caller) {
  Count(caller);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment, void* caller) {
  Count(caller);
  const auto a = static_cast<std::size_t>(alignment);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

}  // namespace

// The code that called the allocation function.
#define DEPTHSCOPE_CALLER __builtin_extract_return_addr(__builtin_return_address(0))

void* operator new(std::size_t size) {
  return Allocate(size, DEPTHSCOPE_CALLER);
}
void* operator new[](std::size_t size) {
  return Allocate(size, DEPTHSCOPE_CALLER);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, DEPTHSCOPE_CALLER);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, DEPTHSCOPE_CALLER);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateAligned(size, a, DEPTHSCOPE_CALLER);
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateAligned(size, a, DEPTHSCOPE_CALLER);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace depthscope {
namespace {

// Counts the allocations this thread makes while it lives.
class AllocationCounter {
 public:
  AllocationCounter() {
    allocationsHere = runtimeAllocationsHere = 0;
    countingHere = true;
  }
  ~AllocationCounter() { countingHere = false; }
  long Count() const { return allocationsHere; }
  long RuntimeCount() const { return runtimeAllocationsHere; }
};

TEST(FrameAllocation, FetchAndFinishAllocateNothingAfterTheFirstFrame) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&vcam_LiveObjectCount), &info), 0);
  runtimeBase = info.dli_fbase;
  RuntimeRef<CamSession> session = testing::MakeVcamSession("0");
  {
    UtilPipeline pipeline(session.get(), nullptr, false);
    pipeline.RequestImage(kImageTypeDepth, 320, 240);
    {
      // Initialize builds its request lists: proof that the counter sees this thread's
      // allocations, library code's included.
      AllocationCounter setUp;
      ASSERT_TRUE(pipeline.Initialize());
      ASSERT_GT(setUp.Count(), 0);
    }
    ASSERT_TRUE(testing::PollUntilFetched(pipeline));
    ASSERT_TRUE(pipeline.FinishFrame());

    AllocationCounter counter;
    int frames = 0;
    long polls = 0;
    while (frames < 300) {
      ++polls;
      if (!pipeline.FetchFrame(false)) continue;  // unpaced: the frame is moments away
      ASSERT_NE(pipeline.GetImage(kImageTypeDepth), nullptr);
      ASSERT_TRUE(pipeline.FinishFrame());
      ++frames;
    }
    EXPECT_EQ(counter.Count(), 0) << "over " << frames << " frames and " << polls << " polls";
    EXPECT_EQ(counter.RuntimeCount(), 0) << "allocated by the runtime on this thread";
  }
  session.reset();
  EXPECT_EQ(vcam_LiveObjectCount(), 0);
}

}  // namespace
}  // namespace depthscope
