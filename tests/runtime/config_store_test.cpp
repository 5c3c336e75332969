#include "runtime/config_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/runtime/temp_dir.h"

namespace depthscope {
namespace {

using testing::TempDir;

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\n";
constexpr std::string_view kSection = "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n";

std::string Store(std::string_view body) {
  return std::string(kHeader) + "\n" + std::string(kSection) + std::string(body);
}

// What a lookup of "Core" gives: a string, or a failure (with its line when malformed).
struct Expect {
  std::optional<std::u16string> text;
  StoreFailure failure = StoreFailure::kFileMissing;
  int line = 0;
};
Expect Text(std::u16string text) {
  return {std::move(text)};
}
Expect Failure(StoreFailure failure, int line = 0) {
  return {std::nullopt, failure, line};
}

struct Case {
  const char* fault;  // what a reader that gets this case wrong does
  std::string file;
  Expect expect;
  std::string_view name = kCoreValueName;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.fault;
}

class StoreLookupTable : public ::testing::TestWithParam<Case> {};

TEST_P(StoreLookupTable, GivesTheValueOrWhyNot) {
  const Case& c = GetParam();
  TempDir dir;
  const auto file = dir.Write("registry.reg", c.file);
  const auto result = ReadStoreString(file, kDispatchKey, c.name);
  if (c.expect.text) {
    const auto* text = std::get_if<std::u16string>(&result);
    ASSERT_NE(text, nullptr) << Describe(std::get<StoreError>(result));
    EXPECT_EQ(*text, *c.expect.text);
    return;
  }
  const auto* error = std::get_if<StoreError>(&result);
  ASSERT_NE(error, nullptr) << "read a value where there is none";
  EXPECT_EQ(error->failure, c.expect.failure) << Describe(*error);
  EXPECT_EQ(error->file, file);
  if (c.expect.failure == StoreFailure::kMalformed) {
    EXPECT_EQ(error->line, c.expect.line) << Describe(*error);
    EXPECT_FALSE(error->detail.empty());
  }
}

const std::string k255(255, 'a');
const std::string k256(256, 'a');
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    ValueForms, StoreLookupTable,
    ::testing::Values(
        Case{"misses a plain string value", Store("\"Core\"=\"/usr/lib/libvcam.so\"\n"),
             Text(u"/usr/lib/libvcam.so")},
        Case{"keeps escapes or drops escaped characters",
             Store(R"("Core"="C:\\dir\\a \"b\".so")"
                   "\n"),
             Text(uR"(C:\dir\a "b".so)")},
        Case{"compares key and value names with case",
             std::string(kHeader) +
                 "[hkey_local_machine\\SOFTWARE\\cameraruntime\\DISPATCH]\n\"cORE\"=\"/x.so\"\n",
             Text(u"/x.so")},
        Case{
            "reads comments or trips on blank lines",
            Store("; \"Core\"=\"/commented.so\"\n\n   ; indented comment\n\"Core\"=\"/real.so\"\n"),
            Text(u"/real.so")},
        Case{"keeps the \\r of CRLF lines",
             "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\"
             "CameraRuntime\\Dispatch]\r\n\"Core\"=\"/crlf.so\"\r\n",
             Text(u"/crlf.so")},
        Case{"rejects a leading byte order mark", "\xEF\xBB\xBF" + Store("\"Core\"=\"/bom.so\"\n"),
             Text(u"/bom.so")},
        Case{"keeps the first of two definitions",
             Store("\"Core\"=\"/first.so\"\n\"Core\"=\"/second.so\"\n"), Text(u"/second.so")},
        Case{"rejects spaces around =", Store("\"Core\" = \"/spaced.so\"  \n"),
             Text(u"/spaced.so")},
        Case{"mangles UTF-8 text", Store("\"Core\"=\"/opt/cam\xC3\xA9ra/\xF0\x9F\x93\xB7.so\"\n"),
             Text(u"/opt/cam\u00E9ra/\U0001F4F7.so")},
        Case{"does not read a string written as hex(1) UTF-16LE bytes",
             Store("\"Core\"=hex(1):2f,00,61,00,\\\n  2e,00,73,00,6f,00,00,00\n"), Text(u"/a.so")},
        Case{"takes the default value for a value named Core", Store("@=\"/default.so\"\n"),
             Failure(StoreFailure::kValueMissing)},
        Case{"cannot read the default value", Store("@=\"/default.so\"\n"), Text(u"/default.so"),
             ""},
        Case{"reads a value of a subkey as the key's",
             std::string(kHeader) +
                 "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch\\Sub]\n\"Core\"=\"/x\"\n",
             Failure(StoreFailure::kKeyMissing)},
        Case{"finds a value in a file without the key",
             std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"Core\"=\"/x\"\n",
             Failure(StoreFailure::kKeyMissing)},
        Case{"finds a value that is not there", Store("\"Other\"=\"/x.so\"\n"),
             Failure(StoreFailure::kValueMissing)},
        Case{"ignores a value deletion", Store("\"Core\"=\"/x.so\"\n\"Core\"=-\n"),
             Failure(StoreFailure::kValueMissing)},
        Case{"ignores a key deletion",
             Store("\"Core\"=\"/x.so\"\n[-HKEY_LOCAL_MACHINE\\Software\\CameraRuntime]\n"),
             Failure(StoreFailure::kKeyMissing)},
        Case{"takes a dword for a string", Store("\"Core\"=dword:0000001f\n"),
             Failure(StoreFailure::kOtherType)},
        Case{"takes binary data for a string", Store("\"Core\"=hex:2f,61\n"),
             Failure(StoreFailure::kOtherType)},
        Case{"takes an expandable string for a string",
             Store("\"Core\"=hex(2):2f,00,61,00,\\\n  00,00\n"), Failure(StoreFailure::kOtherType)},
        Case{"takes a multi-string for a string", Store("\"Core\"=hex(7):61,00,00,00,00,00\n"),
             Failure(StoreFailure::kOtherType)},
        Case{"loses its place after continuation lines",
             Store("\"Other\"=hex(2):25,00,\\\n    41,00,\\\n    00,00\n\"Core\"=\"/after.so\"\n"),
             Text(u"/after.so")},
        Case{"cuts the 255-character limit short", Store("\"Core\"=\"" + k255 + "\"\n"),
             Text(std::u16string(255, u'a'))},
        Case{"accepts 256 characters", Store("\"Core\"=\"" + k256 + "\"\n"),
             Failure(StoreFailure::kTooLong)},
        Case{"counts UTF-8 bytes instead of characters",
             Store("\"Core\"=\"" + Repeat("\xC3\xA9", 255) + "\"\n"),
             Text(std::u16string(255, u'\u00E9'))},
        Case{"counts code points instead of UTF-16 units",
             Store("\"Core\"=\"" + Repeat("\xF0\x9F\x93\xB7", 128) + "\"\n"),
             Failure(StoreFailure::kTooLong)}));

INSTANTIATE_TEST_SUITE_P(
    Malformed, StoreLookupTable,
    ::testing::Values(
        Case{"accepts a file without the header", "REGEDIT4\n" + std::string(kSection),
             Failure(StoreFailure::kMalformed, 1)},
        Case{"accepts an empty file", "", Failure(StoreFailure::kMalformed, 1)},
        Case{"miscounts blank lines before the header",
             "\n\nWindows Registry Editor Version 4.00\n", Failure(StoreFailure::kMalformed, 3)},
        Case{"accepts a string without its closing quote", Store("\"Core\"=\"/x.so\n"),
             Failure(StoreFailure::kMalformed, 4)},
        Case{"accepts an unknown escape", Store("\"Core\"=\"/x\\n.so\"\n"),
             Failure(StoreFailure::kMalformed, 4)},
        Case{"accepts text after the closing quote", Store("\"Core\"=\"/x.so\" trailing\n"),
             Failure(StoreFailure::kMalformed, 4)},
        Case{"accepts a line that is no value", Store("\"Core\"=\"/x.so\"\nCore=/y.so\n"),
             Failure(StoreFailure::kMalformed, 5)},
        Case{"accepts a value name without =", Store("\"Core\"\n"),
             Failure(StoreFailure::kMalformed, 4)},
        Case{"accepts a value outside any key",
             std::string(kHeader) + "\"Core\"=\"/x.so\"\n" + std::string(kSection),
             Failure(StoreFailure::kMalformed, 2)},
        Case{"accepts a key line without ]",
             std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\Software\n",
             Failure(StoreFailure::kMalformed, 2)},
        Case{"accepts a value after a key deletion",
             std::string(kHeader) + "[-HKEY_LOCAL_MACHINE\\Software\\X]\n\"Core\"=\"/x.so\"\n",
             Failure(StoreFailure::kMalformed, 3)},
        Case{"accepts a dword that is not hex", Store("\"Core\"=dword:xyz\n"),
             Failure(StoreFailure::kMalformed, 4)},
        Case{"accepts an unknown value form", Store("\"Core\"=str:\"/x.so\"\n"),
             Failure(StoreFailure::kMalformed, 4)},
        Case{"reports a bad continued byte at the value's first line, not its own",
             Store("\"Core\"=\"/x.so\"\n\"Other\"=hex(2):41,00,\\\n  42,00,\\\n  4g,00\n"),
             Failure(StoreFailure::kMalformed, 7)},
        Case{"runs off the end after a trailing continuation", Store("\"Other\"=hex:41,\\\n"),
             Failure(StoreFailure::kMalformed, 4)},
        Case{"accepts text that is not UTF-8", Store("\"Core\"=\"/x\xFF.so\"\n"),
             Failure(StoreFailure::kMalformed, 4)},
        Case{"stops reading at the value it wants", Store("\"Core\"=\"/x.so\"\n\n\"Broken\"=\n"),
             Failure(StoreFailure::kMalformed, 6)}));

// The text as UTF-16 with its byte-order mark, as the registry editors export it.
std::string Utf16(std::string_view text, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : text) {
    out.push_back(little ? c : '\0');
    out.push_back(little ? '\0' : c);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, StoreLookupTable,
    ::testing::Values(Case{"cannot read a UTF-16LE export",
                           Utf16(Store("\"Core\"=\"/le.so\"\r\n"), true), Text(u"/le.so")},
                      Case{"cannot read a UTF-16BE export",
                           Utf16(Store("\"Core\"=\"/be.so\"\n"), false), Text(u"/be.so")},
                      Case{"miscounts lines of a UTF-16 export",
                           Utf16(Store("\"Core\"=\"/x.so\n"), true),
                           Failure(StoreFailure::kMalformed, 4)},
                      Case{"reads UTF-16 of an odd size", Utf16(Store(""), true) + "x",
                           Failure(StoreFailure::kMalformed, 1)},
                      Case{"loads the part before a NUL in hex(1)",
                           Store("\"Core\"=hex(1):2f,00,61,00,00,00,62,00,00,00\n"),
                           Failure(StoreFailure::kHoldsNul)},
                      Case{"loads the part before a NUL in a quoted string",
                           Store(std::string("\"Core\"=\"/a") + '\0' + "b.so\"\n"),
                           Failure(StoreFailure::kHoldsNul)},
                      Case{"reads a store beyond its limit into memory",
                           Store("\"Core\"=\"/x.so\"\n") + std::string(kMaxStoreBytes, '\n'),
                           Failure(StoreFailure::kUnreadable)}));

// Deleting keys one by one must not cost a scan of every key each time: a sibling that sorts
// between a key and its subkeys must survive, the subkeys must go.
TEST(StoreDocument, KeyDeletionRemovesExactlyTheKeyAndItsSubkeys) {
  const std::string text = std::string(kHeader) +
                           "[A\\B]\n[A\\B\\C]\n[A\\B C]\n[A\\B!]\n[A\\BC]\n[A\\B\\C\\D]\n[-A\\B]\n";
  auto parsed = StoreDocument::Parse(text, "x.reg");
  ASSERT_TRUE(std::holds_alternative<StoreDocument>(parsed));
  const auto& doc = std::get<StoreDocument>(parsed);
  EXPECT_EQ(doc.FindKey("A\\B"), nullptr);
  EXPECT_EQ(doc.FindKey("A\\B\\C"), nullptr);
  EXPECT_EQ(doc.FindKey("A\\B\\C\\D"), nullptr);
  EXPECT_NE(doc.FindKey("A\\B C"), nullptr);
  EXPECT_NE(doc.FindKey("A\\B!"), nullptr);
  EXPECT_NE(doc.FindKey("A\\BC"), nullptr);
}

// Special files named as the store: a reader that opens them plainly waits for ever (FIFO) or
// reads without end (/dev/zero); each must come back at once as unreadable, naming why.
TEST(StoreFile, SpecialFilesAreRefusedWithoutReading) {
  TempDir dir;
  const auto fifo = dir.path() / "fifo.reg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& file : {fifo, std::filesystem::path("/dev/zero")}) {
    auto read = ReadStoreString(file, kDispatchKey, kCoreValueName);
    ASSERT_TRUE(std::holds_alternative<StoreError>(read)) << file;
    const StoreError& error = std::get<StoreError>(read);
    EXPECT_EQ(error.failure, StoreFailure::kUnreadable) << file;
    EXPECT_EQ(Describe(error), file.string() + " cannot be read: not a regular file");
  }
  const auto big = dir.Write("big.reg", std::string(kMaxStoreBytes + 1, '\n'));
  auto read = ReadStoreString(big, kDispatchKey, kCoreValueName);
  ASSERT_TRUE(std::holds_alternative<StoreError>(read));
  EXPECT_EQ(Describe(std::get<StoreError>(read)),
            big.string() + " cannot be read: larger than the 1 MiB limit");
}

TEST(StoreFile, MissingAndUnreadableFilesAreTold) {
  TempDir dir;
  auto missing = ReadStoreString(dir.path() / "none.reg", kDispatchKey, kCoreValueName);
  ASSERT_TRUE(std::holds_alternative<StoreError>(missing));
  EXPECT_EQ(std::get<StoreError>(missing).failure, StoreFailure::kFileMissing);

  std::filesystem::create_directories(dir.path() / "folder.reg");
  auto folder = ReadStoreString(dir.path() / "folder.reg", kDispatchKey, kCoreValueName);
  ASSERT_TRUE(std::holds_alternative<StoreError>(folder));
  EXPECT_EQ(std::get<StoreError>(folder).failure, StoreFailure::kUnreadable);
}

TEST(StoreFile, MalformedMessageNamesPathAndLine) {
  TempDir dir;
  const auto file = dir.Write("r.reg", Store("\"Core\"=dword:zz\n"));
  const auto result = ReadStoreString(file, kDispatchKey, kCoreValueName);
  const std::string message = Describe(std::get<StoreError>(result));
  EXPECT_EQ(message.rfind(file.string() + ":4: ", 0), 0u) << message;
}

// Which file is read, for each arrangement of variables and existing files.
struct ChoiceCase {
  const char* fault;
  bool registrySet;
  bool registryEmpty;
  enum { kNoXdg, kXdgAbsolute, kXdgRelative } xdg;
  bool homeSet;
  bool xdgFileExists;
  bool homeFileExists;
  enum { kRegistryFile, kXdgFile, kHomeFile, kSystemFile } chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.fault;
}

class StoreFileChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(StoreFileChoice, FollowsTheVariablesAndFiles) {
  const ChoiceCase& c = GetParam();
  TempDir dir;
  const auto xdgFile = dir.path() / "xdg/depthscope/registry.reg";
  const auto homeFile = dir.path() / "home/.config/depthscope/registry.reg";
  const auto registryFile = dir.path() / "named.reg";  // never made: it is chosen anyway
  if (c.xdgFileExists) dir.Write("xdg/depthscope/registry.reg", kHeader);
  if (c.homeFileExists) dir.Write("home/.config/depthscope/registry.reg", kHeader);

  StoreEnvironment env;
  if (c.registrySet) env.registry = c.registryEmpty ? "" : registryFile.string();
  if (c.xdg == ChoiceCase::kXdgAbsolute) env.xdgConfigHome = (dir.path() / "xdg").string();
  if (c.xdg == ChoiceCase::kXdgRelative) env.xdgConfigHome = "xdg";
  if (c.homeSet) env.home = (dir.path() / "home").string();

  const std::filesystem::path expected[] = {registryFile, xdgFile, homeFile, kSystemStoreFile};
  EXPECT_EQ(ChooseStoreFile(env), expected[c.chosen]);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StoreFileChoice,
    ::testing::Values(
        ChoiceCase{"lets an existing user file win over DEPTHSCOPE_REGISTRY", true, false,
                   ChoiceCase::kXdgAbsolute, true, true, true, ChoiceCase::kRegistryFile},
        ChoiceCase{"takes an empty DEPTHSCOPE_REGISTRY as a file name", true, true,
                   ChoiceCase::kXdgAbsolute, true, true, false, ChoiceCase::kXdgFile},
        ChoiceCase{"looks under HOME although XDG_CONFIG_HOME is set", false, false,
                   ChoiceCase::kXdgAbsolute, true, true, true, ChoiceCase::kXdgFile},
        ChoiceCase{"chooses a user file that does not exist", false, false,
                   ChoiceCase::kXdgAbsolute, true, false, true, ChoiceCase::kSystemFile},
        ChoiceCase{"ignores ~/.config without XDG_CONFIG_HOME", false, false, ChoiceCase::kNoXdg,
                   true, false, true, ChoiceCase::kHomeFile},
        ChoiceCase{"takes a relative XDG_CONFIG_HOME", false, false, ChoiceCase::kXdgRelative, true,
                   false, true, ChoiceCase::kHomeFile},
        ChoiceCase{"fails without HOME instead of using /etc", false, false, ChoiceCase::kNoXdg,
                   false, false, false, ChoiceCase::kSystemFile}));

TEST(StoreFileChoice, UserFileIsNamedEvenBeforeItExists) {
  StoreEnvironment env;
  env.xdgConfigHome = "/nowhere/xdg";
  EXPECT_EQ(UserStoreFile(env), "/nowhere/xdg/depthscope/registry.reg");
  env.registry = "/nowhere/named.reg";
  EXPECT_EQ(UserStoreFile(env), "/nowhere/named.reg");
  EXPECT_EQ(UserStoreFile(StoreEnvironment{}), "");
}

TEST(StoreFileChoice, CoreRegistrationIsReadFromTheChosenFile) {
  TempDir dir;
  StoreEnvironment env;
  env.registry = dir.Write("r.reg", Store("\"Core\"=\"/chosen.so\"\n")).string();
  const auto core = ReadCoreRegistration(env);
  ASSERT_TRUE(std::holds_alternative<std::u16string>(core));
  EXPECT_EQ(std::get<std::u16string>(core), u"/chosen.so");
}

}  // namespace
}  // namespace depthscope
