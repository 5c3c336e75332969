/*
 * Checks who releases an image held by a RuntimeRef or a RuntimeRefArray, by comparing a release
 * counter after each step. The images live on the stack and Release just adds to the counter, so a
 * missing or repeated release shows as a wrong number. Images and counter must outlive the
 * holders, so inner blocks end a holder before its final count is read.
 */
#include "runtime/runtime_ref.h"

#include <gtest/gtest.h>

#include "runtime/cam_interfaces.h"

namespace depthscope {
namespace {

// An image that only counts its releases.
class CountingImage final : public CamImage {
 public:
  explicit CountingImage(int* releases) : releases_(releases) {}
  void* CastInterface(uint32_t) override { return nullptr; }
  void Release() override { ++*releases_; }
  CamStatus QueryImageInfo(ImageInfo*) override { return 0; }
  CamStatus LockImageData(int32_t, int32_t, uint32_t, ImagePlanes*) override { return 0; }
  CamStatus UnlockImageData(ImagePlanes*) override { return 0; }

 private:
  int* releases_;
};

TEST(RuntimeRef, HoldsExactlyOnePointer) {
  static_assert(sizeof(RuntimeRef<CamImage>) == sizeof(CamImage*));
}

TEST(RuntimeRef, ReleasesOnceOnResetDestroyAndPut) {
  int releases = 0;
  CountingImage a(&releases), b(&releases), c(&releases);
  {
    RuntimeRef<CamImage> ref(&a);
    ref.reset(&b);  // releases a
    EXPECT_EQ(releases, 1);
    CamImage** slot = ref.put();  // releases b, leaves the slot empty for a callee
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(*slot, nullptr);
    *slot = &c;
    EXPECT_EQ(ref.get(), &c);
  }  // releases c
  EXPECT_EQ(releases, 3);
}

TEST(RuntimeRef, MoveTransfersWithoutRelease) {
  int releases = 0;
  CountingImage a(&releases);
  RuntimeRef<CamImage> first(&a);
  RuntimeRef<CamImage> second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(second.get(), &a);
  EXPECT_EQ(releases, 0);
  // detach gives the pointer up without releasing it, so the count stays 0.
  EXPECT_EQ(second.detach(), &a);
  EXPECT_EQ(releases, 0);
}

TEST(RuntimeRefArray, StartsNullAndReleasesEveryFilledEntry) {
  int releases = 0;
  CountingImage a(&releases), b(&releases);
  {
    RuntimeRefArray<CamImage> table(4);
    ASSERT_EQ(table.size(), 4u);
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i], nullptr);
    EXPECT_EQ(table.FirstSet(), nullptr);
    table.data()[1] = &a;
    table.data()[3] = &b;
    EXPECT_EQ(table.FirstSet(), &a);
    // Reset releases entry 1 and nulls it. The end of the block releases entry 3 and skips the
    // empty entries, so the count goes from 1 to 2.
    table.Reset(1);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(table[1], nullptr);
  }
  EXPECT_EQ(releases, 2);
}

}  // namespace
}  // namespace depthscope
