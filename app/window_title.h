// The viewer's window title: the program, and the device each picture comes from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace depthscope {

// "depthscope: <device>" when both pictures come from one device (by name), "depthscope: depth
// from <A>, colour from <B>" when they do not, "depthscope: <device>" when only one is named
// (a viewer of one stream); "depthscope" alone when neither is named. Names
// are UTF-16 as the runtime gives them; the title is UTF-8.
std::string WindowTitle(std::u16string_view depthDevice, std::u16string_view colourDevice);

// What such a title says after "depthscope: ": the one device, or "depth from <A>, colour from
// <B>"; both names non-empty or one of them.
std::string PicturesSource(std::u16string_view depthDevice, std::u16string_view colourDevice);

// Several cameras' rows (app/camera_rows_app.h): "depthscope: <A> | <B>", each PicturesSource
// of a row, in order; "depthscope" alone without any.
std::string RowsWindowTitle(const std::vector<std::string>& sources);

}  // namespace depthscope
