// Where the viewer draws its two pictures. At the default sizes (depth 320x240, colour
// 640x480) the layout is fixed, as it always was: depth at the top left at 320x240, colour
// beside it scaled to 320x240, whatever the window's size. At chosen sizes each picture fills
// its place keeping its aspect, anchored at the place's top left: the places are the surface's
// left and right halves (the whole surface for a lone picture), or, under the control panel,
// the fixed 320x240 places the panel is laid out below.
#pragma once

#include <cstdint>
#include <optional>

namespace depthscope {

struct PictureRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

struct PictureSize {
  int32_t width = 0;
  int32_t height = 0;
};

// A picture absent from the input is absent from the result.
struct PicturePlaces {
  std::optional<PictureRect> depth;
  std::optional<PictureRect> colour;
};

// The default layout's place of each picture.
inline constexpr float kDefaultPlaceWidth = 320.0f;
inline constexpr float kDefaultPlaceHeight = 240.0f;

// `surfaceWidth` x `surfaceHeight`: the drawing surface in pixels. `fixedPlaces`: the 320x240
// places (the default layout's, under the panel).
PicturePlaces PlacePictures(std::optional<PictureSize> depth, std::optional<PictureSize> colour,
                            int32_t surfaceWidth, int32_t surfaceHeight, bool fixedPlaces);

// `places` moved `top` pixels down: the layout of a band of the surface (a camera's row).
PicturePlaces PlaceInBand(PicturePlaces places, float top);

}  // namespace depthscope
