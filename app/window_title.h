// The viewer's window title: the program, and the device each picture comes from.
#pragma once

#include <string>
#include <string_view>

namespace depthscope {

// "depthscope: <device>" when both pictures come from one device (by name), "depthscope: depth
// from <A>, colour from <B>" when they do not, "depthscope: <device>" when only one is named
// (a viewer of one stream); "depthscope" alone when neither is named. Names
// are UTF-16 as the runtime gives them; the title is UTF-8.
std::string WindowTitle(std::u16string_view depthDevice, std::u16string_view colourDevice);

}  // namespace depthscope
