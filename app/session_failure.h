// Why the session bootstrap left a caller without a session, in one line for the user: the
// same words wherever the viewer reports it.
#pragma once

#include <string>

namespace depthscope {

// Asks the bootstrap's diagnosis (blocking like it: reads the store, loads the library).
std::string DescribeMissingSession();

}  // namespace depthscope
