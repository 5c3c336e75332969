// The process's standard streams as the viewer needs them: descriptors 0, 1 and 2 always
// open, so that nothing the process opens later (the display connection, a library, a
// recording's file) takes one of their numbers and receives the samples or the diagnostics;
// and a write to a broken pipe that fails with EPIPE instead of killing the process, so that
// the viewer can end as Escape ends it.
#pragma once

#include <cstdio>

namespace depthscope {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Call first in main,
// before anything opens a file or a connection. False when /dev/null cannot be opened (the
// descriptor then stays closed).
bool OpenMissingStandardDescriptors();

// Ignores SIGPIPE for the rest of the process: writes to a pipe whose reader has gone fail
// with EPIPE, which the caller sees (see ConsoleBroken).
void FailWritesToBrokenPipes();

// Writes `line` to `console` and flushes it; false when the write failed because the reader
// of the pipe or socket behind it has gone (EPIPE), the one failure that ends the viewer.
// Other failures are left as they were before: the samples are lost and the viewer goes on.
bool WriteConsoleLine(std::FILE* console, const char* line);

}  // namespace depthscope
