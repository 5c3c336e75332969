// Checks a capture of the viewer's window showing vcam's static scene (VCAM_SCENE=static must
// be set, as for the viewer):
//   app_screen_check CAPTURE.rgb WIDTH HEIGHT none|h|v|hv|empty [panel|ir]
//   app_screen_check CAPTURE.rgb WIDTH HEIGHT scaled DEPTH_WIDTH DEPTH_HEIGHT
//   app_screen_check CAPTURE.rgb WIDTH HEIGHT rows N [DEVICE...]
//   app_screen_check CAPTURE.rgb WIDTH HEIGHT scaled-rows N DEPTH_WIDTH DEPTH_HEIGHT
//   app_screen_check --sample [DEPTH_WIDTH DEPTH_HEIGHT [INDEX]]
//   app_screen_check --device-sample DEVICE
// CAPTURE.rgb is packed 8-bit RGB, top row first. The mode says how the pictures are mirrored
// (h left to right, v upside down), or that none may be drawn (empty). Checks:
//   - the grey picture at (0, 0), 320 x 240, exactly the reference mapping of the static depth
//     frame;
//   - the colour picture at (320, 0), scaled to 320 x 240, within a small tolerance of vcam's
//     BGRA frame wherever the frame is flat around the sampled spot (scaling filters edges);
//   - the radial background: near (127, 127, 127) at the centre, near black at the corners
//     that no picture covers;
//   - empty: the pictures' place shows only the smooth background.
// With "panel" the background is not checked: the control panel (--panel) covers part of it.
// With "ir" (--ir) the picture beside depth is vcam's infrared frame: grey, each screen pixel
// the mean of the 2 x 2 texels it covers (the texture's linear minification at half size).
// scaled: a chosen depth size; the static depth frame of that size fitted, keeping its aspect,
// into the left half of the capture at its top left, and the 640x480 colour frame fitted into
// the right half; where the frame is flat around the texel a screen pixel shows, it must show
// that texel (a picture drawn at its own size, stretched or in the wrong place does not).
// rows: N cameras (VCAM_DEVICES=N, --device 0 ... --device N-1): row k, 240 pixels down per
// row, holds vcam device k's grey and colour pictures as above (VCAM_DEVICES must be set), or
// those of the k-th DEVICE given (a camera showing vcam's scene, as the OpenNI2 test driver's,
// is device 0). scaled-rows: N cameras at a chosen depth size, the height shared equally, row
// k laid out as "scaled" lays out the window, with vcam device k's frames.
// Prints what failed on standard error and exits 1; exits 0 when all holds.
// --sample prints the depth sample that the viewer's console lines must carry (of a depth frame
// of the given size; or its sample INDEX); --device-sample that of vcam device DEVICE's frame.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/viewer_app.h"
#include "tests/app/viewer_test_support.h"

namespace {

using namespace depthscope::apptest;

struct Capture {
  std::vector<uint8_t> rgb;
  int width = 0;
  int height = 0;

  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

int failures = 0;

void Fail(const std::string& what) {
  if (++failures <= 10) std::fprintf(stderr, "screen check: %s\n", what.c_str());
}

bool Near(int a, int b, int tolerance) {
  return std::abs(a - b) <= tolerance;
}

// `top`: the row of the pictures (several cameras: 240 per row); `device`: the vcam device
// whose static frame the row shows.
void CheckGrey(const Capture& shot, bool vertical, bool horizontal, int top = 0, int device = 0) {
  const std::vector<uint8_t> gray = Mirrored(StaticGrayPicture(kDepthWidth, kDepthHeight, device),
                                             kDepthWidth, kDepthHeight, 1, vertical, horizontal);
  int wrong = 0;
  for (int y = 0; y < kDepthHeight; ++y) {
    for (int x = 0; x < kDepthWidth; ++x) {
      const uint8_t* p = shot.At(x, top + y);
      const int want = gray[static_cast<size_t>(y) * kDepthWidth + x];
      if (p[0] != want || p[1] != want || p[2] != want) {
        if (++wrong <= 3) {
          Fail("grey (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
               std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) +
               ", want " + std::to_string(want));
        }
      }
    }
  }
  if (wrong > 0) Fail(std::to_string(wrong) + " grey pixels differ");
}

void CheckColour(const Capture& shot, bool vertical, bool horizontal, int top = 0, int device = 0) {
  const std::vector<uint8_t> frame = StaticColourPicture(device);
  if (frame.empty()) {
    Fail("no colour frame from vcam");
    return;
  }
  const std::vector<uint8_t> colour =
      Mirrored(frame, kColourWidth, kColourHeight, 4, vertical, horizontal);
  auto texel = [&](int x, int y, int c) {
    return static_cast<int>(colour[(static_cast<size_t>(y) * kColourWidth + x) * 4 + c]);
  };
  int checked = 0;
  int wrong = 0;
  // Screen pixel (320 + x, y) shows texels around (2x, 2y); it is checked when the frame is
  // flat over the 4 x 4 texels around it.
  for (int y = 1; y < kDepthHeight - 1; ++y) {
    for (int x = 1; x < kDepthWidth - 1; ++x) {
      bool flat = true;
      for (int dy = -1; dy <= 2 && flat; ++dy) {
        for (int dx = -1; dx <= 2 && flat; ++dx) {
          for (int c = 0; c < 3; ++c) {
            flat = flat && Near(texel(2 * x + dx, 2 * y + dy, c), texel(2 * x, 2 * y, c), 2);
          }
        }
      }
      if (!flat) continue;
      ++checked;
      const uint8_t* p = shot.At(kDepthWidth + x, top + y);
      bool ok = true;
      for (int c = 0; c < 3; ++c) ok = ok && Near(p[c], texel(2 * x, 2 * y, c), 4);
      if (!ok && ++wrong <= 3) {
        Fail("colour (" + std::to_string(kDepthWidth + x) + "," + std::to_string(top + y) +
             ") is " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
             std::to_string(p[2]) + ", want about " + std::to_string(texel(2 * x, 2 * y, 0)) + " " +
             std::to_string(texel(2 * x, 2 * y, 1)) + " " + std::to_string(texel(2 * x, 2 * y, 2)));
      }
    }
  }
  if (wrong > 0)
    Fail(std::to_string(wrong) + " of " + std::to_string(checked) + " colour pixels differ");
  if (checked < kDepthWidth * kDepthHeight / 4) {
    Fail("only " + std::to_string(checked) + " flat colour pixels to check");
  }
}

void CheckInfrared(const Capture& shot, bool vertical, bool horizontal) {
  const std::vector<uint8_t> frame = StaticInfraredPicture();
  if (frame.empty()) {
    Fail("no infrared frame from vcam");
    return;
  }
  const std::vector<uint8_t> grey =
      Mirrored(frame, kColourWidth, kColourHeight, 4, vertical, horizontal);
  auto texel = [&](int x, int y) {
    return static_cast<int>(grey[(static_cast<size_t>(y) * kColourWidth + x) * 4]);
  };
  int wrong = 0;
  for (int y = 0; y < kDepthHeight; ++y) {
    for (int x = 0; x < kDepthWidth; ++x) {
      const int want = (texel(2 * x, 2 * y) + texel(2 * x + 1, 2 * y) + texel(2 * x, 2 * y + 1) +
                        texel(2 * x + 1, 2 * y + 1) + 2) /
                       4;
      const uint8_t* p = shot.At(kDepthWidth + x, y);
      if (p[0] == p[1] && p[1] == p[2] && Near(p[0], want, 3)) continue;
      if (++wrong <= 3) {
        Fail("infrared (" + std::to_string(kDepthWidth + x) + "," + std::to_string(y) + ") is " +
             std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) +
             ", want grey " + std::to_string(want));
      }
    }
  }
  if (wrong > 0) Fail(std::to_string(wrong) + " infrared pixels differ");
}

void CheckBackground(const Capture& shot) {
  const uint8_t* centre = shot.At(shot.width / 2, shot.height / 2);
  for (int c = 0; c < 3; ++c) {
    if (!Near(centre[c], 127, 8))
      Fail("centre channel " + std::to_string(c) + " is " + std::to_string(centre[c]));
  }
  const int corners[][2] = {
      {shot.width - 1, 0}, {0, shot.height - 1}, {shot.width - 1, shot.height - 1}};
  for (const auto& corner : corners) {
    const uint8_t* p = shot.At(corner[0], corner[1]);
    for (int c = 0; c < 3; ++c) {
      if (p[c] > 8) {
        Fail("corner (" + std::to_string(corner[0]) + "," + std::to_string(corner[1]) + ") is " +
             std::to_string(p[c]) + " in channel " + std::to_string(c));
      }
    }
  }
}

// Only the background where the pictures would be: grey, and smooth from pixel to pixel.
void CheckEmpty(const Capture& shot) {
  for (int y = 0; y < kDepthHeight; ++y) {
    for (int x = 0; x < 2 * kDepthWidth; ++x) {
      const uint8_t* p = shot.At(x, y);
      const uint8_t* right = shot.At(x + 1, y);
      const uint8_t* below = shot.At(x, y + 1);
      if (p[0] != p[1] || p[1] != p[2] || !Near(p[0], right[0], 2) || !Near(p[0], below[0], 2)) {
        Fail("a picture is drawn at (" + std::to_string(x) + "," + std::to_string(y) + ")");
        return;
      }
    }
  }
}

// `picture` (width x height, `channels` bytes a pixel, RGB first) fitted into the place at
// (placeX, 0), placeWidth x placeHeight, at its top left.
void CheckFitted(const Capture& shot, const char* name, const std::vector<uint8_t>& picture,
                 int width, int height, int channels, int placeX, int placeWidth, int placeHeight,
                 int tolerance, int placeY = 0) {
  const double scale =
      std::min(static_cast<double>(placeWidth) / width, static_cast<double>(placeHeight) / height);
  const int shownWidth = static_cast<int>(width * scale);
  const int shownHeight = static_cast<int>(height * scale);
  auto texel = [&](int x, int y, int c) {
    return static_cast<int>(
        picture[(static_cast<size_t>(y) * width + x) * channels + (channels == 1 ? 0 : c)]);
  };
  int checked = 0;
  int wrong = 0;
  for (int y = 1; y < shownHeight - 1; ++y) {
    for (int x = 1; x < shownWidth - 1; ++x) {
      const int tx = std::min(static_cast<int>((x + 0.5) / scale), width - 1);
      const int ty = std::min(static_cast<int>((y + 0.5) / scale), height - 1);
      bool flat = tx >= 2 && ty >= 2 && tx < width - 2 && ty < height - 2;
      for (int dy = -2; dy <= 2 && flat; ++dy) {
        for (int dx = -2; dx <= 2 && flat; ++dx) {
          for (int c = 0; c < 3; ++c) flat = flat && texel(tx + dx, ty + dy, c) == texel(tx, ty, c);
        }
      }
      if (!flat) continue;
      ++checked;
      const uint8_t* p = shot.At(placeX + x, placeY + y);
      bool ok = true;
      for (int c = 0; c < 3; ++c) ok = ok && Near(p[c], texel(tx, ty, c), tolerance);
      if (!ok && ++wrong <= 3) {
        Fail(std::string(name) + " (" + std::to_string(placeX + x) + "," +
             std::to_string(placeY + y) + ") is " + std::to_string(p[0]) + " " +
             std::to_string(p[1]) + " " + std::to_string(p[2]) + ", want about " +
             std::to_string(texel(tx, ty, 0)) + " " + std::to_string(texel(tx, ty, 1)) + " " +
             std::to_string(texel(tx, ty, 2)));
      }
    }
  }
  if (wrong > 0) {
    Fail(std::to_string(wrong) + " of " + std::to_string(checked) + " " + name + " pixels differ");
  }
  if (checked < shownWidth * shownHeight / 8) {
    Fail("only " + std::to_string(checked) + " flat " + name + " pixels to check");
  }
}

int CheckScaled(const Capture& shot, int depthWidth, int depthHeight) {
  const int half = shot.width / 2;
  CheckFitted(shot, "grey", StaticGrayPicture(depthWidth, depthHeight), depthWidth, depthHeight, 1,
              0, half, shot.height, 2);
  const std::vector<uint8_t> colour = StaticColourPicture();
  if (colour.empty()) {
    Fail("no colour frame from vcam");
  } else {
    CheckFitted(shot, "colour", colour, kColourWidth, kColourHeight, 4, half, half, shot.height, 4);
  }
  return failures == 0 ? 0 : 1;
}

// Several cameras: row k, 240 pixels below row k - 1, shows vcam device k's static frames, and
// the corners no row covers show the background.
int CheckRows(const Capture& shot, int rows, const std::vector<int>& devices) {
  if (shot.height < rows * kDepthHeight + 1) {
    Fail("a " + std::to_string(shot.height) + " pixel high capture holds fewer than " +
         std::to_string(rows) + " rows");
    return 1;
  }
  for (int row = 0; row < rows; ++row) {
    const int device = devices.empty() ? row : devices[static_cast<size_t>(row)];
    CheckGrey(shot, false, false, row * kDepthHeight, device);
    CheckColour(shot, false, false, row * kDepthHeight, device);
  }
  const int corners[][2] = {
      {shot.width - 1, 0}, {0, shot.height - 1}, {shot.width - 1, shot.height - 1}};
  for (const auto& corner : corners) {
    const uint8_t* p = shot.At(corner[0], corner[1]);
    if (p[0] > 8 || p[1] > 8 || p[2] > 8) {
      Fail("corner (" + std::to_string(corner[0]) + "," + std::to_string(corner[1]) +
           ") is not the background's black");
    }
  }
  return failures == 0 ? 0 : 1;
}

// Several cameras at a chosen depth size: the surface's height shared by `rows` rows, row k
// laid out as CheckScaled lays out a window, with vcam device k's frames.
int CheckScaledRows(const Capture& shot, int rows, int depthWidth, int depthHeight) {
  const int half = shot.width / 2;
  const int rowHeight = shot.height / rows;
  for (int row = 0; row < rows; ++row) {
    const std::string grey = "row " + std::to_string(row) + " grey";
    const std::string colourName = "row " + std::to_string(row) + " colour";
    CheckFitted(shot, grey.c_str(), StaticGrayPicture(depthWidth, depthHeight, row), depthWidth,
                depthHeight, 1, 0, half, rowHeight, 2, row * rowHeight);
    const std::vector<uint8_t> colour = StaticColourPicture(row);
    if (colour.empty()) {
      Fail("no colour frame from vcam device " + std::to_string(row));
    } else {
      CheckFitted(shot, colourName.c_str(), colour, kColourWidth, kColourHeight, 4, half, half,
                  rowHeight, 4, row * rowHeight);
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--sample") {
    std::printf("%d\n", StaticDepthFrame()[depthscope::ViewerApp::kConsoleSampleIndex]);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--device-sample") {
    std::printf("%d\n",
                StaticDepthFrame(kDepthWidth, kDepthHeight,
                                 std::atoi(argv[2]))[depthscope::ViewerApp::kConsoleSampleIndex]);
    return 0;
  }
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--sample") {
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int index =
        argc == 5 ? std::atoi(argv[4]) : depthscope::ViewerApp::ConsoleSampleIndex(width, height);
    std::printf("%d\n", StaticDepthFrame(width, height)[static_cast<size_t>(index)]);
    return 0;
  }
  if (argc >= 6 && std::string(argv[4]) == "rows" &&
      (argc == 6 || argc == 6 + std::atoi(argv[5]))) {
    Capture shot;
    shot.width = std::atoi(argv[2]);
    shot.height = std::atoi(argv[3]);
    std::ifstream in(argv[1], std::ios::binary);
    shot.rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (shot.width < 2 * kDepthWidth + 1 ||
        shot.rgb.size() != static_cast<size_t>(shot.width) * shot.height * 3) {
      std::fprintf(stderr, "screen check: %s is not a %sx%s capture\n", argv[1], argv[2], argv[3]);
      return 1;
    }
    std::vector<int> devices;
    for (int i = 6; i < argc; ++i) devices.push_back(std::atoi(argv[i]));
    return CheckRows(shot, std::atoi(argv[5]), devices);
  }
  if (argc == 8 && std::string(argv[4]) == "scaled-rows") {
    Capture shot;
    shot.width = std::atoi(argv[2]);
    shot.height = std::atoi(argv[3]);
    std::ifstream in(argv[1], std::ios::binary);
    shot.rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (shot.width < 2 || shot.rgb.size() != static_cast<size_t>(shot.width) * shot.height * 3) {
      std::fprintf(stderr, "screen check: %s is not a %sx%s capture\n", argv[1], argv[2], argv[3]);
      return 1;
    }
    return CheckScaledRows(shot, std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
  }
  if (argc == 7 && std::string(argv[4]) == "scaled") {
    Capture shot;
    shot.width = std::atoi(argv[2]);
    shot.height = std::atoi(argv[3]);
    std::ifstream in(argv[1], std::ios::binary);
    shot.rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (shot.width < 2 || shot.rgb.size() != static_cast<size_t>(shot.width) * shot.height * 3) {
      std::fprintf(stderr, "screen check: %s is not a %sx%s capture\n", argv[1], argv[2], argv[3]);
      return 1;
    }
    return CheckScaled(shot, std::atoi(argv[5]), std::atoi(argv[6]));
  }
  const bool panel = argc == 6 && std::string(argv[5]) == "panel";
  const bool infrared = argc == 6 && std::string(argv[5]) == "ir";
  if (argc != 5 && !panel && !infrared) {
    std::fprintf(stderr,
                 "usage: app_screen_check CAPTURE.rgb WIDTH HEIGHT none|h|v|hv|empty "
                 "[panel|ir]\n");
    return 2;
  }
  Capture shot;
  shot.width = std::atoi(argv[2]);
  shot.height = std::atoi(argv[3]);
  std::ifstream in(argv[1], std::ios::binary);
  shot.rgb.assign(std::istreambuf_iterator<char>(in), {});
  if (shot.width < 2 * kDepthWidth + 1 || shot.height < kDepthHeight + 1 ||
      shot.rgb.size() != static_cast<size_t>(shot.width) * shot.height * 3) {
    std::fprintf(stderr, "screen check: %s is not a %sx%s capture\n", argv[1], argv[2], argv[3]);
    return 1;
  }
  const std::string mode = argv[4];
  if (mode == "empty") {
    CheckEmpty(shot);
  } else {
    const bool horizontal = mode.find('h') != std::string::npos;
    const bool vertical = mode.find('v') != std::string::npos;
    CheckGrey(shot, vertical, horizontal);
    if (infrared) {
      CheckInfrared(shot, vertical, horizontal);
    } else {
      CheckColour(shot, vertical, horizontal);
    }
  }
  if (!panel) CheckBackground(shot);
  return failures == 0 ? 0 : 1;
}
