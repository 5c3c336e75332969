// The configuration-store reader on arbitrary file text. Invariants: a parse fault names a
// line of the file and says what is wrong; a string value that is read is at most
// kMaxStringUnits UTF-16 units; reading a value from the file agrees with the parsed
// document; every definition's lines lie inside the file.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/config_store.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using depthscope::StoreDocument;
using depthscope::StoreError;
using depthscope::StoreFailure;
using depthscope::StoreValue;

// One scratch file per process, removed at exit.
class ScratchFile {
 public:
  ScratchFile() {
    std::string dir = (std::filesystem::temp_directory_path() / "fuzz_store.XXXXXX").string();
    FUZZ_CHECK(mkdtemp(dir.data()) != nullptr, "a scratch directory can be made");
    dir_ = dir;
    path_ = dir_ / "registry.reg";
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::filesystem::path& Write(std::string_view text) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    FUZZ_CHECK(out.good(), "the scratch file can be written");
    return path_;
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

int LineCount(std::string_view text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Key names from "[...]" and value names from "\"...\"=" lines, as written (escapes and
// case left alone): names the reader may or may not find.
void Names(std::string_view text, std::vector<std::string>* keys,
           std::vector<std::string>* values) {
  size_t start = 0;
  // Each pair of names costs a file read: a few names keep the fuzzer fast.
  while (start < text.size() && (keys->size() < 3 || values->size() < 4)) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.size() >= 2 && line.front() == '[') {
      const size_t close = line.find(']');
      if (close != std::string_view::npos && keys->size() < 3) {
        keys->emplace_back(line.substr(1, close - 1));
      }
    } else if (line.size() >= 2 && line.front() == '"') {
      const size_t close = line.find('"', 1);
      if (close != std::string_view::npos && values->size() < 4) {
        values->emplace_back(line.substr(1, close - 1));
      }
    }
  }
}

void CheckRead(const std::filesystem::path& file, const StoreDocument& doc, std::string_view key,
               std::string_view name) {
  const auto read = depthscope::ReadStoreString(file, key, name);
  const StoreValue* value = doc.FindValue(key, name);
  if (const auto* text = std::get_if<std::u16string>(&read)) {
    FUZZ_CHECK(text->size() <= depthscope::kMaxStringUnits, "a value read fits 255 units");
    FUZZ_CHECK(text->find(u'\0') == std::u16string::npos, "a value read holds no NUL");
    FUZZ_CHECK(value != nullptr && value->type == depthscope::kTypeString && value->text == *text,
               "the value read is the document's string value");
    return;
  }
  const StoreError& error = std::get<StoreError>(read);
  FUZZ_CHECK(!depthscope::Describe(error).empty(), "a read error can be described");
  switch (error.failure) {
    case StoreFailure::kKeyMissing:
      FUZZ_CHECK(doc.FindKey(key) == nullptr, "kKeyMissing only for a missing key");
      break;
    case StoreFailure::kValueMissing:
      FUZZ_CHECK(doc.FindKey(key) != nullptr && value == nullptr,
                 "kValueMissing only for a missing value of a present key");
      break;
    case StoreFailure::kOtherType:
      FUZZ_CHECK(value != nullptr && value->type != depthscope::kTypeString,
                 "kOtherType only for a value of another type");
      break;
    case StoreFailure::kTooLong:
      FUZZ_CHECK(value != nullptr && value->type == depthscope::kTypeString &&
                     value->text.size() > depthscope::kMaxStringUnits,
                 "kTooLong only for a string longer than 255 units");
      break;
    case StoreFailure::kHoldsNul:
      FUZZ_CHECK(value != nullptr && value->type == depthscope::kTypeString &&
                     value->text.size() <= depthscope::kMaxStringUnits &&
                     value->text.find(u'\0') != std::u16string::npos,
                 "kHoldsNul only for a string holding a NUL");
      break;
    default:
      FUZZ_CHECK(false, "a parsed file reads without file or syntax errors");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFile scratch;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int lines = LineCount(text);

  auto parsed = StoreDocument::Parse(text, "fuzz.reg");
  if (const auto* error = std::get_if<StoreError>(&parsed)) {
    FUZZ_CHECK(error->failure == StoreFailure::kMalformed, "a text is parsed or malformed");
    FUZZ_CHECK(error->line >= 1 && error->line <= lines, "the fault's line is in the file");
    FUZZ_CHECK(!error->detail.empty(), "the fault says what is wrong");
    FUZZ_CHECK(error->file == "fuzz.reg", "the fault names the file");
    FUZZ_CHECK(depthscope::Describe(*error).find("fuzz.reg:" + std::to_string(error->line)) !=
                   std::string::npos,
               "the description names file and line");
  }

  // The file path must agree with the text path.
  const std::filesystem::path& file = scratch.Write(text);
  auto loaded = StoreDocument::Load(file);
  FUZZ_CHECK(loaded.index() == parsed.index(), "Load and Parse agree");
  if (const auto* error = std::get_if<StoreError>(&loaded)) {
    const auto read =
        depthscope::ReadStoreString(file, depthscope::kDispatchKey, depthscope::kCoreValueName);
    const auto* readError = std::get_if<StoreError>(&read);
    FUZZ_CHECK(readError != nullptr && readError->failure == StoreFailure::kMalformed &&
                   readError->line == error->line,
               "reading from a malformed file reports the parse fault");
    return 0;
  }

  const StoreDocument& doc = std::get<StoreDocument>(loaded);
  std::vector<std::string> keys{std::string(depthscope::kDispatchKey)};
  std::vector<std::string> values{std::string(depthscope::kCoreValueName), ""};
  Names(text, &keys, &values);
  for (const std::string& key : keys) {
    if (const StoreDocument::Key* found = doc.FindKey(key)) {
      FUZZ_CHECK(found->headerLine >= 1 && found->headerLine <= lines,
                 "a key's header line is in the file");
      for (const auto& [name, value] : found->values) {
        FUZZ_CHECK(
            value.firstLine >= 1 && value.firstLine <= value.lastLine && value.lastLine <= lines,
            "a value's lines are in the file");
        FUZZ_CHECK(value.type == depthscope::kTypeString || value.text.empty(),
                   "only strings carry text");
        FUZZ_CHECK(doc.FindValue(key, name) == &value, "a listed value can be found by name");
      }
    }
    for (const std::string& name : values) CheckRead(file, doc, key, name);
  }
  return 0;
}
