#include "app/window_title.h"

#include "runtime/utf.h"

namespace depthscope {
namespace {

std::string Utf8(std::u16string_view name) {
  return Utf16ToUtf8(name).value_or("?");
}

}  // namespace

std::string WindowTitle(std::u16string_view depthDevice, std::u16string_view colourDevice) {
  std::string title = "depthscope";
  if (depthDevice.empty() && colourDevice.empty()) return title;
  if (depthDevice == colourDevice) return title + ": " + Utf8(depthDevice);
  // One stream only (--depth none, --colour none): its device.
  if (depthDevice.empty()) return title + ": " + Utf8(colourDevice);
  if (colourDevice.empty()) return title + ": " + Utf8(depthDevice);
  return title + ": depth from " + Utf8(depthDevice) + ", colour from " + Utf8(colourDevice);
}

}  // namespace depthscope
