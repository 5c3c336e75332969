// Loading a core library: shared by the bootstrap and its diagnosis.
#pragma once

#include <string>

namespace depthscope {

struct CoreLibrary {
  void* handle = nullptr;  // a dlopen handle, never closed; null when the load failed
  std::string path;        // the path as given, in UTF-8 when it converts
  std::string failure;     // why the load failed (dlerror's text, or a fault of the path)
};

// Loads `path` (NUL-terminated UTF-16) with RTLD_NOW | RTLD_LOCAL: a path holding '/' is
// opened as it stands, a bare file name through the loader's standard search. A null,
// empty or ill-formed path loads nothing, nor does a path naming something other than a
// regular file (a FIFO, a device). A library that crashes or exits while it loads takes the
// process with it: it runs in our process. Blocking: runs the library's initialisers on the
// caller's thread.
CoreLibrary LoadCoreLibrary(const char16_t* path);

// Whether `path` names something other than a regular file (links followed): dlopen would wait
// on a FIFO and read a device without end, so such a path is never given to it. False when it
// cannot be examined (a missing file): dlopen then says why. dlopen opens the file itself, so
// the check is made on the path just before: a file swapped in between is not caught.
bool NamesNonRegularFile(const std::string& path);

}  // namespace depthscope
