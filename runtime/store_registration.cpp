#include "runtime/store_registration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "runtime/bounded_file.h"
#include "runtime/config_store.h"
#include "runtime/utf.h"

namespace depthscope {
namespace {

RegisterResult Failed(std::string message) {
  return {RegisterOutcome::kFailed, std::move(message)};
}

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Lines with their own terminators, so that untouched lines are written back byte for byte.
std::vector<std::string> SplitKeepingEnds(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Writes `text` to a temporary file in `file`'s folder and renames it over `file`.
bool WriteAtomically(const std::filesystem::path& file, const std::string& text, mode_t mode,
                     std::string* why) {
  // Hidden, so that a crash leaves no file that looks like a second store.
  std::string name = file.filename().string();
  name.insert(0, 1, '.');
  std::string temp = (file.parent_path() / (name + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *why = "cannot create a file beside " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  bool ok = ::fchmod(fd, mode) == 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  const int err = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), file.c_str()) == 0) return true;
  *why = "cannot write " + file.string() + ": " + std::strerror(ok ? errno : err);
  ::unlink(temp.c_str());
  return false;
}

}  // namespace

RegisterResult RegisterCoreLibrary(const std::filesystem::path& storeFile,
                                   const std::string& library, bool force) {
  if (library.find_first_of("\r\n") != std::string::npos)
    return Failed("a library path with a line break cannot be stored");
  const auto wide = Utf8ToUtf16(library);
  if (!wide) return Failed("the library path is not valid UTF-8");
  if (wide->empty()) return Failed("the library path is empty");
  if (wide->size() > kMaxStringUnits)
    return Failed("the library path is longer than " + std::to_string(kMaxStringUnits) +
                  " characters, which the store cannot hold");

  // Write through a symbolic link rather than replacing it.
  std::error_code ec;
  std::filesystem::path file = storeFile;
  if (std::filesystem::is_symlink(file, ec)) {
    file = std::filesystem::weakly_canonical(file, ec);
    if (ec) return Failed("cannot follow " + storeFile.string() + ": " + ec.message());
  }

  std::string text;
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    // A device or FIFO named as the store must not be replaced by a file.
    if (!S_ISREG(st.st_mode))
      return Failed(file.string() + " exists and is not a regular file; leaving it");
    auto read = ReadBoundedRegularFile(file.string(), kMaxStoreBytes);
    if (const auto* error = std::get_if<FileError>(&read))
      return Failed("cannot read " + file.string() + ": " + Describe(*error));
    // The file read is the one whose permissions the new store takes.
    mode = st.st_mode & 0777;
    // A UTF-16 store is edited, and written back, as UTF-8.
    std::optional<std::string> utf8 = StoreTextAsUtf8(std::get<std::string>(read));
    text = utf8 ? std::move(*utf8) : std::move(std::get<std::string>(read));
    // An empty file (say, made by touch) is a store without keys yet.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
      text = std::string(kStoreHeader) + "\n";
  } else if (errno == ENOENT) {
    text = std::string(kStoreHeader) + "\n";
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return Failed("cannot create " + file.parent_path().string() + ": " + ec.message());
  } else {
    return Failed("cannot read " + file.string() + ": " + std::strerror(errno));
  }

  auto parsed = StoreDocument::Parse(text, file);
  if (const auto* error = std::get_if<StoreError>(&parsed))
    return Failed("cannot register in a malformed store: " + Describe(*error));
  const auto& doc = std::get<StoreDocument>(parsed);

  const StoreValue* existing = doc.FindValue(kDispatchKey, kCoreValueName);
  if (existing != nullptr && existing->type == kTypeString && existing->text == *wide)
    return {RegisterOutcome::kUnchanged, library + " is registered already in " + file.string()};
  if (existing != nullptr && !force) {
    std::string what = "a value of another type";
    if (existing->type == kTypeString) {
      const auto utf8 = Utf16ToUtf8(existing->text);
      what = "\"" + utf8.value_or("?") + "\"";
    }
    return {RegisterOutcome::kKeptExisting,
            "\"" + std::string(kCoreValueName) + "\" is registered already as " + what + " in " +
                file.string() + "; leaving it (--force replaces it)"};
  }

  std::vector<std::string> lines = SplitKeepingEnds(text);
  const std::string eol =
      (!lines.empty() && lines.front().size() >= 2 && lines.front().ends_with("\r\n")) ? "\r\n"
                                                                                       : "\n";
  const std::string entry =
      "\"" + std::string(kCoreValueName) + "\"=\"" + Escape(library) + "\"" + eol;
  if (existing != nullptr) {
    // Replace the definition in force (it may span continued lines); keep its line end.
    const auto first = static_cast<size_t>(existing->firstLine - 1);
    const auto last = static_cast<size_t>(existing->lastLine);
    const bool hadEnd = lines[last - 1].back() == '\n';
    lines.erase(lines.begin() + first, lines.begin() + last);
    lines.insert(lines.begin() + first,
                 hadEnd ? entry : entry.substr(0, entry.size() - eol.size()));
  } else if (const auto* key = doc.FindKey(kDispatchKey)) {
    std::string& header = lines[static_cast<size_t>(key->headerLine - 1)];
    if (header.empty() || header.back() != '\n') header += eol;
    lines.insert(lines.begin() + key->headerLine, entry);
  } else {
    if (!lines.empty() && lines.back().back() != '\n') lines.back() += eol;
    if (!lines.empty() && lines.back() != eol) lines.push_back(eol);  // a blank line between keys
    lines.push_back("[" + std::string(kDispatchKey) + "]" + eol);
    lines.push_back(entry);
  }
  std::string out;
  for (const auto& line : lines) out += line;

  std::string why;
  if (!WriteAtomically(file, out, mode, &why)) return Failed(why);
  return {RegisterOutcome::kWritten, "registered " + library + " as \"" +
                                         std::string(kCoreValueName) + "\" in " + file.string()};
}

}  // namespace depthscope
