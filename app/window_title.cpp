#include "app/window_title.h"

#include "runtime/utf.h"

namespace depthscope {
namespace {

std::string Utf8(std::u16string_view name) {
  return Utf16ToUtf8(name).value_or("?");
}

}  // namespace

std::string PicturesSource(std::u16string_view depthDevice, std::u16string_view colourDevice) {
  if (depthDevice == colourDevice) return Utf8(depthDevice);
  // One stream only (--depth none, --colour none): its device.
  if (depthDevice.empty()) return Utf8(colourDevice);
  if (colourDevice.empty()) return Utf8(depthDevice);
  return "depth from " + Utf8(depthDevice) + ", colour from " + Utf8(colourDevice);
}

std::string WindowTitle(std::u16string_view depthDevice, std::u16string_view colourDevice) {
  std::string title = "depthscope";
  if (depthDevice.empty() && colourDevice.empty()) return title;
  return title + ": " + PicturesSource(depthDevice, colourDevice);
}

std::string RowsWindowTitle(const std::vector<std::string>& sources) {
  std::string title = "depthscope";
  for (size_t i = 0; i < sources.size(); ++i) title += (i == 0 ? ": " : " | ") + sources[i];
  return title;
}

}  // namespace depthscope
