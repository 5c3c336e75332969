// Why the session bootstrap left a caller without a session, in one line for the user: the
// same words wherever the viewer reports it.
#pragma once

#include <cstdint>
#include <string>

namespace depthscope {

// Asks the bootstrap's diagnosis (blocking like it: reads the store, loads the library).
std::string DescribeMissingSession();

// The viewer's line (no newline) for a pipeline of the `kind` stream ("depth", "colour") that
// could not be set up: without a session, why there is none (blocking like
// DescribeMissingSession); with one, that no device (or not the chosen one) offers the stream,
// at `framesPerSecond` when that is positive.
std::string DescribeSetupFailure(bool hasSession, const char* kind, uint32_t format, int32_t width,
                                 int32_t height, float framesPerSecond = 0.0f);

// The viewer's line (no newline) refusing `path` to play back or record into, for `problem`;
// control characters in them are escaped (Printable).
std::string DescribeRefusedTarget(bool recording, const std::string& path,
                                  const std::string& problem);

}  // namespace depthscope
