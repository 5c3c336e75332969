// Writing the "Core" registration into a store file, keeping everything else in it.
#pragma once

#include <filesystem>
#include <string>

namespace depthscope {

enum class RegisterOutcome {
  kWritten,       // the value was added or replaced
  kUnchanged,     // the same library was registered already; nothing written
  kKeptExisting,  // another registration exists and `force` was not given
  kFailed,
};

struct RegisterResult {
  RegisterOutcome outcome = RegisterOutcome::kFailed;
  std::string message;  // one line for the user
};

// Sets "Core" under the dispatch key of `storeFile` to `library` (UTF-8). Creates the file
// and its folder when missing; replaces an existing registration only when `force` is
// set; refuses a malformed file. Writes a temporary file beside the store and renames it
// over the store, so readers see the old or the new file, never a part. Blocking: file
// system calls on the caller's thread.
RegisterResult RegisterCoreLibrary(const std::filesystem::path& storeFile,
                                   const std::string& library, bool force);

}  // namespace depthscope
