// depthscope-register-core [--force] <library>
//
// Registers <library> (made absolute) as the camera runtime's core library: "Core" under
// [HKEY_LOCAL_MACHINE\Software\CameraRuntime\Dispatch] in the user's configuration store,
// the file named by DEPTHSCOPE_REGISTRY or $XDG_CONFIG_HOME/depthscope/registry.reg.
// An existing registration of another library is left alone unless --force is given.
//
// Exit status: 0 registered (or registered already), 1 failure, 2 usage, 3 another
// library is registered and was left in place. Messages go to standard error.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/config_store.h"
#include "runtime/store_registration.h"

namespace {

int Usage() {
  std::fputs("usage: depthscope-register-core [--force] <library>\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using depthscope::RegisterOutcome;
  bool force = false;
  std::string library;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--force") {
      force = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (library.empty() && !arg.empty() && arg.front() != '-') {
      library = arg;
    } else {
      return Usage();
    }
  }
  if (library.empty()) return Usage();

  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(library, ec).lexically_normal();
  if (ec || !std::filesystem::is_regular_file(absolute, ec)) {
    std::fprintf(stderr, "depthscope-register-core: %s is not a file\n", absolute.c_str());
    return 1;
  }
  const std::filesystem::path store =
      depthscope::UserStoreFile(depthscope::StoreEnvironment::FromProcess());
  if (store.empty()) {
    std::fputs(
        "depthscope-register-core: set DEPTHSCOPE_REGISTRY, XDG_CONFIG_HOME or HOME to name "
        "the store\n",
        stderr);
    return 1;
  }

  const auto result = depthscope::RegisterCoreLibrary(store, absolute.string(), force);
  std::fprintf(stderr, "depthscope-register-core: %s\n", result.message.c_str());
  switch (result.outcome) {
    case RegisterOutcome::kWritten:
    case RegisterOutcome::kUnchanged:
      return 0;
    case RegisterOutcome::kKeptExisting:
      return 3;
    case RegisterOutcome::kFailed:
      return 1;
  }
  return 1;
}
