#include "app/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace depthscope {

bool OpenMissingStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, since the lower ones are open by now.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0) return false;
    if (opened != descriptor) {
      ::close(opened);
      return false;
    }
  }
  return true;
}

void FailWritesToBrokenPipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

bool WriteConsoleLine(std::FILE* console, const char* line) {
  errno = 0;
  if (std::fputs(line, console) >= 0 && std::fflush(console) == 0) return true;
  return errno != EPIPE;
}

}  // namespace depthscope
