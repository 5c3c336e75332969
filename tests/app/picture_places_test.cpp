// Where the pictures go: the fixed layout at the default sizes, fitted places at chosen ones.
#include "app/picture_places.h"

#include <gtest/gtest.h>

#include <optional>

namespace depthscope {
namespace {

// Checks the layout functions against rectangles worked out by hand. Each PlaceCase gives the
// picture sizes and a surface, and the places wanted for them; an absent picture is nullopt on
// both sides. `fault` names the mistake a row would catch, not the behaviour wanted, and is
// printed when the row fails.
struct PlaceCase {
  const char* fault;
  std::optional<PictureSize> depth;
  std::optional<PictureSize> colour;
  int32_t surfaceWidth;
  int32_t surfaceHeight;
  bool fixedPlaces;
  std::optional<PictureRect> wantDepth;
  std::optional<PictureRect> wantColour;
};

// The ASSERT leaves only this helper, so the caller goes on to its next check. It also guards the
// dereferences below: past it, `got` and `want` are both present or both absent.
void ExpectRect(const std::optional<PictureRect>& got, const std::optional<PictureRect>& want) {
  ASSERT_EQ(got.has_value(), want.has_value());
  if (!got) return;
  EXPECT_FLOAT_EQ(got->x, want->x);
  EXPECT_FLOAT_EQ(got->y, want->y);
  EXPECT_FLOAT_EQ(got->width, want->width);
  EXPECT_FLOAT_EQ(got->height, want->height);
}

TEST(PicturePlaces, FixedOrFittedKeepingTheAspect) {
  const PictureSize vga{640, 480};
  const PictureSize wide{1280, 720};
  // A fitted picture takes the smaller of its two scales. 1280 x 720 in a 400 x 300 half gives
  // min(0.3125, 0.4167), so 400 x 225. On the 1280 x 300 surface the height limits 640 x 480 to
  // 400 x 300, yet the colour place still starts at the half, x = 640.
  const PlaceCase cases[] = {
      {"the fixed places follow the surface", PictureSize{320, 240}, vga, 1024, 768, true,
       PictureRect{0, 0, 320, 240}, PictureRect{320, 0, 320, 240}},
      {"a 4:3 picture is stretched to its half's height", vga, vga, 800, 600, false,
       PictureRect{0, 0, 400, 300}, PictureRect{400, 0, 400, 300}},
      {"a resized window does not grow the pictures", vga, vga, 1000, 700, false,
       PictureRect{0, 0, 500, 375}, PictureRect{500, 0, 500, 375}},
      {"a low wide window lets the pictures overflow their height", vga, vga, 1280, 300, false,
       PictureRect{0, 0, 400, 300}, PictureRect{640, 0, 400, 300}},
      {"a 16:9 colour picture takes the 4:3 shape", vga, wide, 800, 600, false,
       PictureRect{0, 0, 400, 300}, PictureRect{400, 0, 400, 225}},
      {"a lone picture keeps only half the surface", std::nullopt, wide, 800, 600, false,
       std::nullopt, PictureRect{0, 0, 800, 450}},
      {"a lone depth picture is put in the colour's place", vga, std::nullopt, 800, 600, false,
       PictureRect{0, 0, 800, 600}, std::nullopt},
      {"under the panel the places grow with the window", vga, wide, 1024, 768, true,
       PictureRect{0, 0, 320, 240}, PictureRect{320, 0, 320, 180}},
      {"a surface of nothing (no window) gives negative sizes", vga, vga, 0, 0, false,
       PictureRect{0, 0, 0, 0}, PictureRect{0, 0, 0, 0}},
  };
  for (const PlaceCase& c : cases) {
    // ExpectRect reports failures at its own lines, so without the trace nothing would tell which
    // row failed.
    SCOPED_TRACE(c.fault);
    const PicturePlaces places =
        PlacePictures(c.depth, c.colour, c.surfaceWidth, c.surfaceHeight, c.fixedPlaces);
    ExpectRect(places.depth, c.wantDepth);
    ExpectRect(places.colour, c.wantColour);
  }
}

// A camera's row: its layout moved down, nothing else changed.
TEST(PicturePlaces, ABandMovesThePlacesDownOnly) {
  const PictureSize vga{640, 480};
  // The surface passed is one row high, 300, and the band's top is added afterwards, so y goes
  // from 0 to 300.
  const PicturePlaces row = PlaceInBand(PlacePictures(vga, vga, 800, 300, false), 300.0f);
  ExpectRect(row.depth, PictureRect{0, 300, 400, 300});
  ExpectRect(row.colour, PictureRect{400, 300, 400, 300});
  // Alone, the picture has the full 800 across, but the height of 300 still holds it to 400 x 300.
  const PicturePlaces lone = PlaceInBand(PlacePictures(vga, std::nullopt, 800, 300, false), 40.0f);
  ExpectRect(lone.depth, PictureRect{0, 40, 400, 300});
  EXPECT_FALSE(lone.colour) << "an absent picture was given a place in the band";
}

}  // namespace
}  // namespace depthscope
