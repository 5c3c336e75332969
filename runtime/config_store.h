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
// earlier one. A byte-order mark may open the file, which is UTF-8, or UTF-16 (little or big
// endian, with its byte-order mark) as the registry editors export it.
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
// The store holds a few keys; a file beyond this is no store (and is not read into memory).
inline constexpr size_t kMaxStoreBytes = 1024 * 1024;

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
  kUnreadable,  // exists but cannot be read (a directory, a FIFO or device, no permission,
                // larger than kMaxStoreBytes): `detail` says why
  kMalformed,   // `line` and `detail` say where and what
  kKeyMissing,
  kValueMissing,
  kOtherType,  // not a string value
  kTooLong,    // longer than kMaxStringUnits UTF-16 units
  kHoldsNul,   // a string holding a NUL character, which would cut it short as a C string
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

// `text` in UTF-8: as it is, or converted from UTF-16 when it opens with a UTF-16 byte-order
// mark (an unpaired surrogate kept as its own three bytes). Null for UTF-16 of an odd size.
std::optional<std::string> StoreTextAsUtf8(std::string_view text);

// A parsed store file.
class StoreDocument {
 public:
  struct Key {
    int headerLine = 0;                        // the last [key] line that opened this key
    std::map<std::string, StoreValue> values;  // by lower-case name; "" is the default value
  };

  // Parses `text` (UTF-8, or UTF-16 opened by its byte-order mark); a malformed text gives a
  // kMalformed error naming `file`. Linear in the size of `text` but for [-key] lines, each of
  // which costs the keys below the one removed.
  static std::variant<StoreDocument, StoreError> Parse(std::string_view text,
                                                       const std::filesystem::path& file);
  // Reads and parses `file`, a regular file of at most kMaxStoreBytes: kFileMissing,
  // kUnreadable or kMalformed on failure.
  static std::variant<StoreDocument, StoreError> Load(const std::filesystem::path& file);

  const Key* FindKey(std::string_view key) const;
  const StoreValue* FindValue(std::string_view key, std::string_view name) const;

 private:
  friend class StoreParser;
  std::map<std::string, Key> keys_;  // by lower-case path
};

// The string value `name` of `key` in `file`, at most kMaxStringUnits long and free of NUL
// characters, or why not.
std::variant<std::u16string, StoreError> ReadStoreString(const std::filesystem::path& file,
                                                         std::string_view key,
                                                         std::string_view name);

// The registered core library: "Core" under kDispatchKey in ChooseStoreFile(env).
std::variant<std::u16string, StoreError> ReadCoreRegistration(const StoreEnvironment& env);

}  // namespace depthscope
