// Text from outside input (file names from a list, a folder named on the command line) made
// safe to show on a terminal: a control character would otherwise retitle or clear it.
#pragma once

#include <string>
#include <string_view>

namespace depthscope {

// `text` with every control character (below 0x20, and 0x7F) written as \xNN, and a backslash
// as \\ when one such escape was needed, so that the text stays readable as it was. Bytes of
// UTF-8 sequences are kept.
std::string Printable(std::string_view text);

}  // namespace depthscope
