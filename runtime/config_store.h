// The configuration store: a text file in the registry-export format, read-only here.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\Software\CameraRuntime\Dispatch]
//   "Core"="/usr/lib/depthscope/libvcam.so"
//
// `"name"="text"` is a string value (escapes \\ and \"); `@=` names the key's default
// value; `dword:`, `hex:` and `hex(n):` (continued over lines ending in `\`) are values of
// other types, except `hex(1):`, which is a string written as UTF-16LE bytes. `"name"=-`
// and `[-key]` delete what came before. Lines starting with `;` are comments. Key and
// value names compare without regard to ASCII case; a later definition replaces an
// earlier one.
//
// Nothing here keeps state between calls or logs. Blocking: Load and ReadStoreString read
// a file on the caller's thread; ChooseStoreFile checks whether a file exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace depthscope {

inline constexpr std::string_view kStoreHeader = "Windows Registry Editor Version 5.00";
inline constexpr std::string_view kDispatchKey =
    "HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch";
inline constexpr std::string_view kCoreValueName = "Core";
inline constexpr const char* kSystemStoreFile = "/etc/depthscope/registry.reg";
// A string value and its terminating zero must fit in 256 UTF-16 units.
inline constexpr size_t kMaxStringUnits = 255;

// Value types, numbered as in the registry.
inline constexpr uint32_t kTypeString = 1;
inline constexpr uint32_t kTypeBinary = 3;
inline constexpr uint32_t kTypeDword = 4;

// The environment variables the store's location depends on, passed in explicitly so that
// callers (and tests) decide where they come from. An empty variable counts as unset.
struct StoreEnvironment {
  std::optional<std::string> registry;       // DEPTHSCOPE_REGISTRY
  std::optional<std::string> xdgConfigHome;  // XDG_CONFIG_HOME (ignored unless absolute)
  std::optional<std::string> home;           // HOME

  // Reads the three variables of this process.
  static StoreEnvironment FromProcess();
};

// The file a user registers in: DEPTHSCOPE_REGISTRY, else
// $XDG_CONFIG_HOME/depthscope/registry.reg (~/.config/... without XDG_CONFIG_HOME), whether
// it exists or not. Empty when none of the variables names a place.
std::filesystem::path UserStoreFile(const StoreEnvironment& env);

// The file that is read: DEPTHSCOPE_REGISTRY; else the user's file when it exists; else
// kSystemStoreFile.
std::filesystem::path ChooseStoreFile(const StoreEnvironment& env);

enum class StoreFailure {
  kFileMissing,
  kUnreadable,  // exists but cannot be read (a directory, no permission)
  kMalformed,   // `line` and `detail` say where and what
  kKeyMissing,
  kValueMissing,
  kOtherType,  // not a string value
  kTooLong,    // longer than kMaxStringUnits UTF-16 units
};

struct StoreError {
  StoreFailure failure = StoreFailure::kFileMissing;
  std::filesystem::path file;
  std::string key;  // the key and value that were looked up, when it came to that
  std::string value;
  int line = 0;        // kMalformed: 1-based line of the fault
  std::string detail;  // kMalformed: what is wrong; kUnreadable: the system's reason
};

// One line of text naming the file (and line) and the cause.
std::string Describe(const StoreError& error);

struct StoreValue {
  uint32_t type = kTypeString;
  std::u16string text;  // kTypeString only
  int firstLine = 0;    // lines of the definition, 1-based; several for continued hex data
  int lastLine = 0;
};

// A parsed store file.
class StoreDocument {
 public:
  struct Key {
    int headerLine = 0;                        // the last [key] line that opened this key
    std::map<std::string, StoreValue> values;  // by lower-case name; "" is the default value
  };

  // Parses `text`; a malformed text gives a kMalformed error naming `file`.
  static std::variant<StoreDocument, StoreError> Parse(std::string_view text,
                                                       const std::filesystem::path& file);
  // Reads and parses `file`: kFileMissing, kUnreadable or kMalformed on failure.
  static std::variant<StoreDocument, StoreError> Load(const std::filesystem::path& file);

  const Key* FindKey(std::string_view key) const;
  const StoreValue* FindValue(std::string_view key, std::string_view name) const;

 private:
  friend class StoreParser;
  std::map<std::string, Key> keys_;  // by lower-case path
};

// The string value `name` of `key` in `file`, at most kMaxStringUnits long, or why not.
std::variant<std::u16string, StoreError> ReadStoreString(const std::filesystem::path& file,
                                                         std::string_view key,
                                                         std::string_view name);

// The registered core library: "Core" under kDispatchKey in ChooseStoreFile(env).
std::variant<std::u16string, StoreError> ReadCoreRegistration(const StoreEnvironment& env);

}  // namespace depthscope
