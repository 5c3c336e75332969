// The frame buffers the Python module recycles: a buffer goes back to work only once the frame
// holding it is gone, and never to a frame of another size.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "python/recycled_buffers.h"

namespace depthscope::python {
namespace {

using Buffers = RecycledBuffers<uint16_t>;

TEST(RecycledBuffersTest, ABufferStillHeldIsNeverHandedOutAgain) {
  auto pool = Buffers::Make();
  std::vector<Buffers::Buffer> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(pool->Take(64));
    held.back()[0] = static_cast<uint16_t>(i);
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(held[i][0], i) << "buffer " << i << " was shared";
}

TEST(RecycledBuffersTest, AReleasedBufferIsFilledAgainInsteadOfANewOne) {
  auto pool = Buffers::Make();
  uint16_t* first = nullptr;
  {
    Buffers::Buffer frame = pool->Take(640 * 480);
    first = frame.get();
  }
  EXPECT_EQ(pool->Take(640 * 480).get(), first);
}

TEST(RecycledBuffersTest, AKeptBufferOfAnotherSizeIsNotHandedOut) {
  auto pool = Buffers::Make();
  uint16_t* small = nullptr;
  {
    Buffers::Buffer frame = pool->Take(16);
    small = frame.get();
  }
  Buffers::Buffer larger = pool->Take(32);
  EXPECT_NE(larger.get(), small);
  larger[31] = 1;  // ASan: a 16-element buffer would overflow here
}

TEST(RecycledBuffersTest, BuffersOutliveThePoolsOwnerAndGoBackFromAnyThread) {
  std::vector<Buffers::Buffer> held;
  {
    auto pool = Buffers::Make();
    for (int i = 0; i < 6; ++i) held.push_back(pool->Take(128));
  }
  std::thread releaser([&] { held.clear(); });  // the last owner of the pool, elsewhere
  releaser.join();
  EXPECT_TRUE(held.empty());
}

}  // namespace
}  // namespace depthscope::python
