/*
 * Runs one ViewerApp per camera inside a single window and gives each a horizontal band of the
 * surface. Setup opens them and builds the title from those that became ready. Update then polls
 * the unfinished ones in turn, and Draw hands each camera its band before drawing it. One frame
 * limit, shared by the cameras, decides both which of them are still polled and when the stop is
 * requested.
 */
#include "app/camera_rows_app.h"

#include <algorithm>
#include <string>

#include "app/picture_places.h"
#include "app/window_title.h"

namespace depthscope {
namespace {

bool DefaultMode(const std::optional<StreamSize>& mode, const StreamSize& standard) {
  return mode && mode->width == standard.width && mode->height == standard.height &&
         mode->framesPerSecond == standard.framesPerSecond;
}

// The viewer's window without rows.
constexpr int32_t kUsualWindowHeight = 600;

}  // namespace

// Only the first camera's modes pick the layout, so the entries should agree on them; a mode left
// unset does not count as the default. The parameter hides the member of the same name, hence
// this->cameras below.
CameraRowsApp::CameraRowsApp(std::FILE* console, std::FILE* diagnostics, toolkit::StopRequest* stop,
                             const std::vector<SourceStreams>& cameras)
    : defaultSizes(
          !cameras.empty() && DefaultMode(cameras.front().depth, ViewerApp::kDefaultDepthSize) &&
          DefaultMode(cameras.front().infrared && !cameras.front().colour ? cameras.front().infrared
                                                                          : cameras.front().colour,
                      ViewerApp::kDefaultColourSize)),
      stop(stop) {
  for (const SourceStreams& streams : cameras) {
    // The stop goes to each camera too: a console whose reader went ends every row.
    auto camera =
        std::make_unique<ViewerApp>(console, diagnostics, nullptr, nullptr, stop, streams);
    camera->PrefixConsoleLines(std::to_string(streams.devicePosition) + "\t");
    this->cameras.push_back(std::move(camera));
  }
}

// A vector does not promise the order in which it destroys its elements, so they are popped from
// the back.
CameraRowsApp::~CameraRowsApp() {
  while (!cameras.empty()) cameras.pop_back();
}

int32_t CameraRowsApp::RowsWindowHeight(size_t cameras) {
  // Two rows need 480 and get 600; three get 720.
  return std::max(kUsualWindowHeight,
                  static_cast<int32_t>(cameras) * static_cast<int32_t>(kDefaultPlaceHeight));
}

void CameraRowsApp::Setup() {
  SetVerticalSync(true);
  std::vector<std::string> sources;
  for (const auto& camera : cameras) {
    camera->Setup();
    if (!camera->IsReady()) continue;
    DepthColourSource& source = camera->Source();
    sources.push_back(PicturesSource(source.DeviceName(DepthColourSource::Stream::kDepth),
                                     source.DeviceName(camera->PictureStream())));
  }
  if (!sources.empty()) {
    SetBackgroundColour(30, 255);
    SetTitle(RowsWindowTitle(sources));
  }
}

bool CameraRowsApp::Done(size_t index) const {
  return depthFrameLimit != 0 && cameras[index]->Shown().depthShown >= depthFrameLimit;
}

void CameraRowsApp::Update() {
  bool allDone = true;
  for (size_t i = 0; i < cameras.size(); ++i) {
    // A camera with its count written reads no further: its lines are exactly the count.
    if (Done(i)) continue;
    // Done is asked again after the update, so the stop goes out in the same pass in which the
    // last camera reaches its count.
    cameras[i]->Update();
    // One that could not be set up has nothing to write (its cause is on the diagnostics).
    allDone = allDone && (Done(i) || !cameras[i]->IsReady());
  }
  // Without a limit, cameras that all failed to set up would still leave allDone true, so the
  // limit is tested here as well.
  if (allDone && depthFrameLimit != 0 && stop != nullptr) stop->Request();
}

ViewerApp::Band CameraRowsApp::RowBand(size_t index, int32_t width, int32_t height) const {
  // At least one row, so that the division below is defined with no cameras.
  const auto rows = static_cast<int32_t>(std::max<size_t>(cameras.size(), 1));
  if (defaultSizes) {
    const float rowHeight = kDefaultPlaceHeight;
    return {rowHeight * static_cast<float>(index), width, static_cast<int32_t>(rowHeight)};
  }
  // The remainder stays unused at the bottom: 1000 pixels for three rows give 333 each, the last
  // starting at 666.
  const int32_t rowHeight = std::max(height, 0) / rows;
  return {static_cast<float>(rowHeight) * static_cast<float>(index), width, rowHeight};
}

void CameraRowsApp::Draw() {
  DrawRadialGradient(toolkit::Rgba{127, 127, 127, 255}, toolkit::Rgba{0, 0, 0, 255});
  SetColour(255);
  const auto [width, height] = SurfaceSize();
  for (size_t i = 0; i < cameras.size(); ++i) {
    cameras[i]->DrawInBand(RowBand(i, width, height));
    cameras[i]->Draw();
  }
}

void CameraRowsApp::KeyPressed(int key) {
  if (key == 'F' || key == 'f') {
    ToggleFullScreen();
    return;
  }
  for (const auto& camera : cameras) camera->KeyPressed(key);
}

void CameraRowsApp::Exit() {
  for (const auto& camera : cameras) camera->Exit();
}

}  // namespace depthscope
