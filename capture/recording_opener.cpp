#include "capture/recording_opener.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "rgbd_files/rgbd_folder.h"
#include "runtime/dynamic_library.h"
#include "runtime/printable_text.h"

namespace depthscope {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCoreFile = "libdepthscope_dispatch.so";
// The index file of a libfreenect dump folder, as the freenect back end names it.
constexpr const char* kDumpIndexFile = "INDEX.txt";

// Where a recording can be looked for, as the system tells it.
enum class PathState { kThere, kNul, kCannotLook };

PathState LookAt(const std::string& path, std::string* problem) {
  // The system would look at the part before it (a Python string may hold one).
  if (path.find('\0') != std::string::npos) {
    *problem = "the path holds a NUL character, which would cut it short";
    return PathState::kNul;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    *problem = std::strerror(errno);
    return PathState::kCannotLook;
  }
  return PathState::kThere;
}

std::string NoClaimProblem() {
  return std::string(
             "it is not a folder, nor an OpenNI2 recording (.oni); a recording is a folder "
             "holding ") +
         rgbd::kColourList + " and " + rgbd::kDepthList + ", a Kinect dump folder holding " +
         kDumpIndexFile + ", or an .oni file";
}

// The folder of the object holding this code (an executable or a shared library).
fs::path OwnObjectFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnObjectFolder), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::error_code error;
  const fs::path file = fs::canonical(info.dli_fname, error);
  return error ? fs::path(info.dli_fname).parent_path() : file.parent_path();
}

fs::path ProgramFolder() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path();
}

// The dispatching core to load: the first of the build tree's and the installation's that is
// there, else the installation's as seen from this code (named when it cannot be loaded).
std::string CorePath() {
  std::vector<fs::path> candidates;
  fs::path installed;
  for (const fs::path& folder : {OwnObjectFolder(), ProgramFolder()}) {
    if (folder.empty()) continue;
    candidates.push_back(folder / ".." / "dispatch" / kCoreFile);
    candidates.push_back(folder / ".." / ".." / "dispatch" / kCoreFile);
    candidates.push_back(folder / DEPTHSCOPE_CORE_FROM_BINDIR / kCoreFile);
    if (installed.empty()) installed = candidates.back();
  }
  // Empty but where the build was given a folder (capture/CMakeLists.txt).
  if (const fs::path told = DEPTHSCOPE_RECORDING_CORE_DIR; !told.empty()) {
    candidates.push_back(told / kCoreFile);
  }
  std::error_code error;
  for (const fs::path& candidate : candidates) {
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return installed.empty() ? std::string(kCoreFile) : installed.string();
}

// The core's answer to CamSession_OpenRecording, or kStatusFailed with why it cannot be asked.
CamStatus AskCoreBesideCode(const std::string& path, uint32_t flags, std::FILE* diagnostics,
                            char* problem, size_t problemSize, CamCapture** out) {
  const std::string library = CorePath();
  std::string reason;
  void* handle = OpenLibrary(library, &reason, "no reason given");
  if (handle == nullptr) {
    std::snprintf(problem, problemSize, "the dispatching core %s cannot be loaded: %s",
                  library.c_str(), reason.c_str());
    return kStatusFailed;
  }
  auto open = reinterpret_cast<CamOpenRecordingFn>(FindSymbol(handle, kRecordingEntryPoint));
  if (open == nullptr) {
    std::snprintf(problem, problemSize, "the dispatching core %s has no entry point %s",
                  library.c_str(), kRecordingEntryPoint);
    return kStatusFailed;
  }
  return open(path.c_str(), flags, diagnostics, problem, problemSize, out);
}

// The registered session's opener when it has one, else the core beside the code.
CamStatus Ask(CamSession* session, const std::string& path, uint32_t flags, std::FILE* diagnostics,
              std::string* problem, CamCapture** out) {
  char reason[1024] = "";
  auto* opener =
      session != nullptr
          ? static_cast<CamRecordingOpener*>(session->CastInterface(kInterfaceRecordingOpener))
          : nullptr;
  const CamStatus status =
      opener != nullptr
          ? opener->OpenRecording(path.c_str(), flags, diagnostics, reason, sizeof reason, out)
          : AskCoreBesideCode(path, flags, diagnostics, reason, sizeof reason, out);
  *problem = reason;
  return status;
}

}  // namespace

bool IsRecordingAddress(const std::string& path) {
  const size_t colon = path.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == path.size()) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = path[i];
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

bool NamesAnAddress(const std::string& path) {
  std::string problem;
  return IsRecordingAddress(path) && LookAt(path, &problem) == PathState::kCannotLook;
}

std::optional<std::string> RecordingProblem(CamSession* session, const std::string& path,
                                            uint32_t flags, std::FILE* diagnostics) {
  std::string problem;
  const PathState state = LookAt(path, &problem);
  if (state == PathState::kCannotLook && IsRecordingAddress(path)) {
    // No file by that name: a back end may take it as its address; else the file's problem.
    std::string reason;
    const CamStatus status =
        Ask(session, path, flags | kRecordingCheckOnly, diagnostics, &reason, nullptr);
    if (status >= 0) return std::nullopt;
    return status == kStatusUnsupported ? problem : reason;
  }
  if (state != PathState::kThere) return problem;
  const CamStatus status =
      Ask(session, path, flags | kRecordingCheckOnly, diagnostics, &problem, nullptr);
  if (status >= 0) return std::nullopt;
  if (status == kStatusUnsupported) return NoClaimProblem();
  return problem;
}

CamCapture* OpenRecording(CamSession* session, const std::string& path, std::FILE* diagnostics) {
  std::string problem;
  const PathState state = LookAt(path, &problem);
  const bool address = state == PathState::kCannotLook && IsRecordingAddress(path);
  // What the folder reader told before recordings went through the back ends.
  if (state != PathState::kThere && !address) {
    std::fprintf(diagnostics, "depthscope: %s: %s\n", Printable(path).c_str(), problem.c_str());
    return nullptr;
  }
  const std::string fileProblem = problem;
  CamCapture* capture = nullptr;
  const CamStatus status = Ask(session, path, 0, diagnostics, &problem, &capture);
  if (status >= 0 && capture != nullptr) return capture;
  if (address && status == kStatusUnsupported) {
    std::fprintf(diagnostics, "depthscope: %s: %s\n", Printable(path).c_str(), fileProblem.c_str());
  } else if (status == kStatusUnsupported) {
    std::fprintf(diagnostics, "depthscope: %s: not a folder\n", Printable(path).c_str());
  } else if (!problem.empty()) {
    std::fprintf(diagnostics, "depthscope: cannot play back %s: %s\n", Printable(path).c_str(),
                 problem.c_str());
  }
  return nullptr;
}

}  // namespace depthscope
