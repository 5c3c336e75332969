/*
 * Computes where the depth and colour pictures go on the drawing surface. PlacePictures picks one
 * or two places, fixed or cut from the surface, and fits each present picture into its own;
 * PlaceInBand then shifts the result down.
 */
#include "app/picture_places.h"

#include <algorithm>

namespace depthscope {
namespace {

// The largest rect of `size`'s aspect inside `place`, at its top left.
PictureRect Fit(const PictureSize& size, const PictureRect& place) {
  if (size.width <= 0 || size.height <= 0) return {place.x, place.y, 0.0f, 0.0f};
  // The smaller ratio wins: 640x360 in a 320x240 place gives min(0.5, 0.67) = 0.5, so 320x180.
  const float scale = std::min(place.width / static_cast<float>(size.width),
                               place.height / static_cast<float>(size.height));
  return {place.x, place.y, static_cast<float>(size.width) * scale,
          static_cast<float>(size.height) * scale};
}

}  // namespace

PicturePlaces PlacePictures(std::optional<PictureSize> depth, std::optional<PictureSize> colour,
                            int32_t surfaceWidth, int32_t surfaceHeight, bool fixedPlaces) {
  const bool both = depth && colour;
  PictureRect first{0.0f, 0.0f, kDefaultPlaceWidth, kDefaultPlaceHeight};
  PictureRect second{kDefaultPlaceWidth, 0.0f, kDefaultPlaceWidth, kDefaultPlaceHeight};
  if (!fixedPlaces) {
    const float width = static_cast<float>(std::max(surfaceWidth, 0));
    const float height = static_cast<float>(std::max(surfaceHeight, 0));
    const float placeWidth = both ? width / 2.0f : width;
    first = {0.0f, 0.0f, placeWidth, height};
    second = {placeWidth, 0.0f, placeWidth, height};
  }
  PicturePlaces places;
  if (depth) places.depth = Fit(*depth, first);
  // A lone colour picture takes the first place, with fixed places too.
  if (colour) places.colour = Fit(*colour, depth ? second : first);
  return places;
}

PicturePlaces PlaceInBand(PicturePlaces places, float top) {
  if (places.depth) places.depth->y += top;
  if (places.colour) places.colour->y += top;
  return places;
}

}  // namespace depthscope
