#include "runtime/config_store.h"

#include <cstdlib>
#include <vector>

#include "runtime/bounded_file.h"
#include "runtime/utf.h"

namespace depthscope {
namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses 1 to `maxDigits` hex digits making up all of `text`.
std::optional<uint32_t> ParseHex(std::string_view text, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  uint32_t v = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

}  // namespace

StoreEnvironment StoreEnvironment::FromProcess() {
  return {Variable("DEPTHSCOPE_REGISTRY"), Variable("XDG_CONFIG_HOME"), Variable("HOME")};
}

std::filesystem::path UserStoreFile(const StoreEnvironment& env) {
  if (env.registry && !env.registry->empty()) return *env.registry;
  std::filesystem::path config;
  if (env.xdgConfigHome && std::filesystem::path(*env.xdgConfigHome).is_absolute()) {
    config = *env.xdgConfigHome;
  } else if (env.home && !env.home->empty()) {
    config = std::filesystem::path(*env.home) / ".config";
  } else {
    return {};
  }
  return config / "depthscope" / "registry.reg";
}

std::filesystem::path ChooseStoreFile(const StoreEnvironment& env) {
  std::filesystem::path user = UserStoreFile(env);
  if (env.registry && !env.registry->empty()) return user;
  std::error_code ec;
  if (!user.empty() && std::filesystem::exists(user, ec)) return user;
  return kSystemStoreFile;
}

std::string Describe(const StoreError& e) {
  const std::string file = e.file.string();
  const std::string where = "\"" + e.value + "\" under [" + e.key + "] in " + file;
  switch (e.failure) {
    case StoreFailure::kFileMissing:
      return file + " does not exist";
    case StoreFailure::kUnreadable:
      return file + " cannot be read: " + e.detail;
    case StoreFailure::kMalformed:
      return file + ":" + std::to_string(e.line) + ": " + e.detail;
    case StoreFailure::kKeyMissing:
      return file + " has no key [" + e.key + "]";
    case StoreFailure::kValueMissing:
      return file + " has no value \"" + e.value + "\" under [" + e.key + "]";
    case StoreFailure::kOtherType:
      return "the value " + where + " is not a string value";
    case StoreFailure::kTooLong:
      return "the value " + where + " is longer than " + std::to_string(kMaxStringUnits) +
             " characters";
    case StoreFailure::kHoldsNul:
      return "the value " + where + " holds a NUL character, which cuts it short";
  }
  return file;
}

// Reads a store text line by line. The first fault ends the parse.
class StoreParser {
 public:
  StoreParser(std::string_view text, const std::filesystem::path& file) : file_(file) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // byte order mark
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.push_back(line);
      start = end + 1;
    }
    if (!text.empty() && text.back() == '\n') lines_.pop_back();
  }

  std::variant<StoreDocument, StoreError> Run() {
    bool headerSeen = false;
    for (index_ = 0; index_ < lines_.size(); ++index_) {
      const std::string_view line = TrimRight(TrimLeft(lines_[index_]));
      if (line.empty()) continue;
      if (!headerSeen) {
        if (line != kStoreHeader) return Fault("expected \"" + std::string(kStoreHeader) + "\"");
        headerSeen = true;
        continue;
      }
      bool ok = true;
      if (line.front() == ';') {
        continue;
      } else if (line.front() == '[') {
        ok = Section(line);
      } else if (line.front() == '"' || line.front() == '@') {
        ok = Value(line);
      } else {
        ok = Fail("expected a [key], a \"name\"=value line or a ; comment");
      }
      if (!ok) return error_;
    }
    if (!headerSeen) {
      index_ = 0;
      return Fault("empty file: expected \"" + std::string(kStoreHeader) + "\"");
    }
    return std::move(doc_);
  }

 private:
  StoreError Fault(std::string detail) {
    Fail(std::move(detail));
    return error_;
  }
  bool Fail(std::string detail) {
    error_.failure = StoreFailure::kMalformed;
    error_.file = file_;
    error_.line = static_cast<int>(index_) + 1;
    error_.detail = std::move(detail);
    return false;
  }

  bool Section(std::string_view line) {
    if (line.back() != ']') return Fail("a [key] line must end with ]");
    std::string_view name = line.substr(1, line.size() - 2);
    const bool remove = !name.empty() && name.front() == '-';
    if (remove) name.remove_prefix(1);
    if (name.empty()) return Fail("empty key name");
    const std::string lower = Lower(name);
    if (remove) {
      // The key and everything below it: every name it begins sorts in one run from its lower
      // bound, so no deletion scans all keys.
      auto& keys = doc_.keys_;
      for (auto it = keys.lower_bound(lower); it != keys.end();) {
        if (it->first.compare(0, lower.size(), lower) != 0) break;
        const bool below = it->first.size() > lower.size() && it->first[lower.size()] == '\\';
        it = (it->first == lower || below) ? keys.erase(it) : std::next(it);
      }
      current_ = nullptr;
      return true;
    }
    current_ = &doc_.keys_[lower];
    current_->headerLine = static_cast<int>(index_) + 1;
    return true;
  }

  // Reads a "quoted" string starting at line[*pos]; leaves *pos past the closing quote.
  bool Quoted(std::string_view line, size_t* pos, std::string* out) {
    for (size_t i = *pos + 1; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '"') {
        *pos = i + 1;
        return true;
      }
      if (c == '\\') {
        if (i + 1 == line.size()) break;
        const char e = line[++i];
        if (e != '\\' && e != '"') return Fail(std::string("unknown escape \\") + e);
        out->push_back(e);
      } else {
        out->push_back(c);
      }
    }
    return Fail("string without its closing \"");
  }

  bool Value(std::string_view line) {
    if (current_ == nullptr) return Fail("value outside a [key] section");
    std::string name;
    size_t pos = 1;
    if (line.front() == '"') {
      pos = 0;
      if (!Quoted(line, &pos, &name)) return false;
    }
    std::string_view rest = TrimLeft(line.substr(pos));
    if (rest.empty() || rest.front() != '=') return Fail("expected = after the value name");
    rest = TrimLeft(rest.substr(1));

    StoreValue value;
    value.firstLine = static_cast<int>(index_) + 1;
    if (!rest.empty() && rest.front() == '"') {
      std::string text;
      size_t end = 0;
      if (!Quoted(rest, &end, &text)) return false;
      if (!TrimLeft(rest.substr(end)).empty()) return Fail("text after the closing \"");
      auto wide = Utf8ToUtf16(text);
      if (!wide) return Fail("string value is not valid UTF-8");
      value.text = std::move(*wide);
    } else if (rest == "-") {
      current_->values.erase(Lower(name));
      return true;
    } else if (StartsWithNoCase(rest, "dword:")) {
      if (!ParseHex(rest.substr(6), 8)) return Fail("dword: needs 1 to 8 hex digits");
      value.type = kTypeDword;
    } else if (StartsWithNoCase(rest, "hex")) {
      if (!HexValue(rest.substr(3), &value)) return false;
    } else {
      return Fail("unknown value form (expected \"text\", dword:, hex: or hex(n):)");
    }
    value.lastLine = static_cast<int>(index_) + 1;
    current_->values[Lower(name)] = std::move(value);
    return true;
  }

  // `rest` follows "hex": ":" or "(n):", then comma-separated bytes, continued on the next
  // line while a line ends in a backslash.
  bool HexValue(std::string_view rest, StoreValue* value) {
    value->type = kTypeBinary;
    if (!rest.empty() && rest.front() == '(') {
      const size_t close = rest.find(')');
      std::optional<uint32_t> type;
      if (close != std::string_view::npos) type = ParseHex(rest.substr(1, close - 1), 8);
      if (!type) return Fail("hex(n): needs a hex type number");
      value->type = *type;
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') return Fail("expected : after hex");
    rest.remove_prefix(1);
    std::vector<uint8_t> bytes;
    for (;;) {
      rest = TrimRight(rest);
      const bool continued = !rest.empty() && rest.back() == '\\';
      if (continued) rest.remove_suffix(1);
      rest = TrimRight(rest);
      if (!rest.empty() && rest.back() == ',') rest.remove_suffix(1);
      while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view token = TrimRight(TrimLeft(rest.substr(0, comma)));
        const auto byte = ParseHex(token, 2);
        if (!byte) return Fail(std::string(token).insert(0, 1, '"') + "\" is not a hex byte");
        bytes.push_back(static_cast<uint8_t>(*byte));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
      if (!continued) break;
      if (index_ + 1 == lines_.size()) return Fail("continuation \\ on the last line");
      rest = TrimLeft(lines_[++index_]);
    }
    if (value->type == kTypeString) return Utf16Bytes(bytes, value);
    return true;
  }

  // hex(1): a string as UTF-16LE bytes, without its terminating zeros. A zero inside is
  // kept, so that reading the value can refuse it rather than use the part before it.
  bool Utf16Bytes(const std::vector<uint8_t>& bytes, StoreValue* value) {
    if (bytes.size() % 2 != 0) return Fail("hex(1): string data with an odd number of bytes");
    for (size_t i = 0; i < bytes.size(); i += 2) {
      value->text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    while (!value->text.empty() && value->text.back() == 0) value->text.pop_back();
    return true;
  }

  std::filesystem::path file_;
  std::vector<std::string_view> lines_;
  size_t index_ = 0;
  StoreDocument doc_;
  StoreDocument::Key* current_ = nullptr;
  StoreError error_;
};

std::optional<std::string> StoreTextAsUtf8(std::string_view text) {
  const bool little = text.starts_with("\xFF\xFE");
  if (!little && !text.starts_with("\xFE\xFF")) return std::string(text);
  if (text.size() % 2 != 0) return std::nullopt;
  std::u16string wide;
  wide.reserve(text.size() / 2);
  for (size_t i = 2; i < text.size(); i += 2) {
    const auto first = static_cast<uint8_t>(text[i]);
    const auto second = static_cast<uint8_t>(text[i + 1]);
    wide.push_back(static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second));
  }
  return Utf16ToUtf8Lenient(wide);
}

std::variant<StoreDocument, StoreError> StoreDocument::Parse(std::string_view text,
                                                             const std::filesystem::path& file) {
  const std::optional<std::string> utf8 = StoreTextAsUtf8(text);
  if (!utf8)
    return StoreError{
        StoreFailure::kMalformed, file, {}, {}, 1, "UTF-16 text with an odd number of bytes"};
  return StoreParser(*utf8, file).Run();
}

std::variant<StoreDocument, StoreError> StoreDocument::Load(const std::filesystem::path& file) {
  auto read = ReadBoundedRegularFile(file.string(), kMaxStoreBytes);
  if (const auto* failure = std::get_if<FileError>(&read)) {
    StoreError error;
    error.file = file;
    error.failure = failure->failure == FileFailure::kMissing ? StoreFailure::kFileMissing
                                                              : StoreFailure::kUnreadable;
    error.detail = Describe(*failure);
    return error;
  }
  return Parse(std::get<std::string>(read), file);
}

const StoreDocument::Key* StoreDocument::FindKey(std::string_view key) const {
  auto it = keys_.find(Lower(key));
  return it == keys_.end() ? nullptr : &it->second;
}

const StoreValue* StoreDocument::FindValue(std::string_view key, std::string_view name) const {
  const Key* k = FindKey(key);
  if (k == nullptr) return nullptr;
  auto it = k->values.find(Lower(name));
  return it == k->values.end() ? nullptr : &it->second;
}

std::variant<std::u16string, StoreError> ReadStoreString(const std::filesystem::path& file,
                                                         std::string_view key,
                                                         std::string_view name) {
  auto loaded = StoreDocument::Load(file);
  if (auto* error = std::get_if<StoreError>(&loaded)) {
    error->key = key;
    error->value = name;
    return std::move(*error);
  }
  const auto& doc = std::get<StoreDocument>(loaded);
  StoreError error{StoreFailure::kKeyMissing, file, std::string(key), std::string(name), 0, {}};
  if (doc.FindKey(key) == nullptr) return error;
  const StoreValue* value = doc.FindValue(key, name);
  if (value == nullptr) {
    error.failure = StoreFailure::kValueMissing;
    return error;
  }
  if (value->type != kTypeString) {
    error.failure = StoreFailure::kOtherType;
    return error;
  }
  if (value->text.size() > kMaxStringUnits) {
    error.failure = StoreFailure::kTooLong;
    return error;
  }
  if (value->text.find(u'\0') != std::u16string::npos) {
    error.failure = StoreFailure::kHoldsNul;
    return error;
  }
  return value->text;
}

std::variant<std::u16string, StoreError> ReadCoreRegistration(const StoreEnvironment& env) {
  return ReadStoreString(ChooseStoreFile(env), kDispatchKey, kCoreValueName);
}

}  // namespace depthscope
