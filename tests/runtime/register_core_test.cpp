// The register command, run as a user would run it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/config_store.h"
#include "tests/runtime/temp_dir.h"

namespace depthscope {
namespace {

using testing::TempDir;

// The exit codes tested below are 0 for done or nothing to change, 1 for a refused library or
// store, 2 for bad usage and 3 for another library already registered. The value -1 stays when the
// command could not be started.
struct Outcome {
  int exitCode = -1;
  std::string err;
};

// Runs the command with exactly `env` in `cwd`.
Outcome RunCommand(const TempDir& dir, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::filesystem::path& cwd) {
  // The captured error text lies in the test's own folder, so it has to be gone again before a
  // test lists that folder.
  const std::string errFile = (dir.path() / "stderr.txt").string();
  std::vector<std::string> argStrings = {REGISTER_CORE_COMMAND};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  // These arrays point into the strings of `argStrings` and `envStrings`. Each string vector is
  // complete before its pointers are taken, since growing it afterwards could move the strings.
  // Both arrays must end in a null pointer.
  std::vector<char*> argv, envp;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The copy gives writable characters, which `envp` needs. The child inherits nothing from the
  // test's environment.
  std::vector<std::string> envStrings = env;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they are added, so the error file is opened
  // before the change of folder.
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  Outcome outcome;
  if (posix_spawn(&pid, REGISTER_CORE_COMMAND, &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A command ended by a signal has no exit status and is reported as -1, which no test accepts.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  outcome.err = TempDir::Read(errFile);
  std::filesystem::remove(errFile);
  return outcome;
}

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\n";
constexpr std::string_view kSection = "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n";

// Each test gets a fresh folder and a store path inside it. No store exists there until the test
// or the command writes one.
class RegisterCore : public ::testing::Test {
 protected:
  // DEPTHSCOPE_REGISTRY is the one variable set, so the command edits `store_` whatever the user
  // running the tests has configured.
  Outcome Register(const std::vector<std::string>& args, const std::filesystem::path& cwd = "/") {
    return RunCommand(dir_, args, {"DEPTHSCOPE_REGISTRY=" + store_.string()}, cwd);
  }
  // Reads the value back with the program's own store reader, so escaping and encoding are tested
  // as a round trip. A read error fails the test and yields an empty string.
  std::u16string Registered() const {
    auto value = ReadStoreString(store_, kDispatchKey, kCoreValueName);
    if (auto* error = std::get_if<StoreError>(&value)) {
      ADD_FAILURE() << Describe(*error);
      return {};
    }
    return std::get<std::u16string>(value);
  }
  // Turns each byte into one UTF-16 unit, which is right for ASCII paths alone.
  static std::u16string Wide(std::string_view s) { return std::u16string(s.begin(), s.end()); }
  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      names.push_back(e.path().filename().string());
    return names;
  }

  TempDir dir_;
  // Built from `dir_`, so it must stay declared after it.
  std::filesystem::path store_ = dir_.path() / "registry.reg";
  std::string library_ = FAKE_CORE_PATH;
};

TEST_F(RegisterCore, CreatesTheUserStoreWithAnAbsolutePath) {
  // Through XDG_CONFIG_HOME, with a path relative to the working folder.
  const auto lib = std::filesystem::path(library_);
  // Neither this folder nor `depthscope` below it exists yet; the command has to create both.
  const auto xdg = dir_.path() / "xdg";
  const Outcome out = RunCommand(dir_, {"./" + lib.filename().string()},
                                 {"XDG_CONFIG_HOME=" + xdg.string()}, lib.parent_path());
  EXPECT_EQ(out.exitCode, 0) << out.err;
  const auto file = xdg / "depthscope" / "registry.reg";
  // The stored path is absolute and has lost its "./", so it no longer depends on the folder the
  // command ran in.
  EXPECT_EQ(TempDir::Read(file), std::string(kHeader) + "\n" + std::string(kSection) +
                                     "\"Core\"=\"" + lib.lexically_normal().string() + "\"\n");
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"xdg"});  // no stray temporary file
}

// Without --force a different library is a conflict: the message names the registered path and the
// option that overrides it, and the file keeps its bytes.
TEST_F(RegisterCore, LeavesAnotherRegistrationAlone) {
  const std::string before =
      std::string(kHeader) + std::string(kSection) + "\"Core\"=\"/other.so\"\n";
  dir_.Write("registry.reg", before);
  const Outcome out = Register({library_});
  EXPECT_EQ(out.exitCode, 3);
  EXPECT_NE(out.err.find("/other.so"), std::string::npos) << out.err;
  EXPECT_NE(out.err.find("--force"), std::string::npos) << out.err;
  EXPECT_EQ(TempDir::Read(store_), before);
}

TEST_F(RegisterCore, SameLibraryAgainChangesNothing) {
  // This store lacks the blank line the command puts after the header of a new one, so rewriting
  // it in that layout would show up in the comparison.
  const std::string before =
      std::string(kHeader) + std::string(kSection) + "\"Core\"=\"" + library_ + "\"\n";
  dir_.Write("registry.reg", before);
  EXPECT_EQ(Register({library_}).exitCode, 0);
  EXPECT_EQ(TempDir::Read(store_), before);
}

// With --force, only the definition of Core changes: comments, other keys and values, a
// continued hex value, CRLF line ends and a last line without its end all stay.
TEST_F(RegisterCore, ForceReplacesOnlyTheRegistration) {
  // The Core under the other key must survive, and the key written in small letters must still be
  // recognised as the dispatch key.
  const std::string head =
      "Windows Registry Editor Version 5.00\r\n\r\n; my notes\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n\"Core\"=\"/not-this.so\"\r\n\r\n"
      "[hkey_local_machine\\software\\cameraruntime\\dispatch]\r\n\"Before\"=dword:1\r\n";
  const std::string tail = "\"After\"=\"x\"\r\n; end";
  // The old definition spans two lines through its trailing backslash, and both must go. Its name
  // is also in small letters, while the new line is spelled "Core".
  dir_.Write("registry.reg", head + "\"core\"=hex(2):2f,00,\\\r\n  61,00,00,00\r\n" + tail);
  const Outcome out = Register({"--force", library_});
  EXPECT_EQ(out.exitCode, 0) << out.err;
  EXPECT_EQ(TempDir::Read(store_), head + "\"Core\"=\"" + library_ + "\"\r\n" + tail);
}

// The new value goes directly below the key's header line, ahead of the values already there.
TEST_F(RegisterCore, AddsTheValueToAnExistingKey) {
  const std::string tail = "\"Other\"=\"y\"\n\n[HKEY_CURRENT_USER\\X]\n";
  dir_.Write("registry.reg", std::string(kHeader) + std::string(kSection) + tail);
  EXPECT_EQ(Register({library_}).exitCode, 0);
  EXPECT_EQ(TempDir::Read(store_), std::string(kHeader) + std::string(kSection) + "\"Core\"=\"" +
                                       library_ + "\"\n" + tail);
}

TEST_F(RegisterCore, AppendsTheKeyAfterTheRest) {
  // The last line has no line end. The command must add one to finish it and a second for the
  // blank line, hence the "\n\n" expected below.
  const std::string before = std::string(kHeader) + "\n[HKEY_CURRENT_USER\\X]\n\"A\"=\"b\"";
  dir_.Write("registry.reg", before);
  EXPECT_EQ(Register({library_}).exitCode, 0);
  EXPECT_EQ(TempDir::Read(store_),
            before + "\n\n" + std::string(kSection) + "\"Core\"=\"" + library_ + "\"\n");
}

TEST_F(RegisterCore, EscapesQuotesAndBackslashes) {
  // The file name is we"ird\name.so, and the store must hold a backslash before both the quote and
  // the backslash. The library is copied there because a missing file would be refused.
  const auto odd = dir_.path() / "we\"ird\\name.so";
  std::filesystem::copy_file(library_, odd);
  EXPECT_EQ(Register({odd.string()}).exitCode, 0);
  EXPECT_NE(TempDir::Read(store_).find("we\\\"ird\\\\name.so"), std::string::npos);
  EXPECT_EQ(Registered(), Wide(odd.string()));
}

TEST_F(RegisterCore, RefusesAMalformedStoreAndNamesTheLine) {
  const std::string before = std::string(kHeader) + "garbage\n";
  dir_.Write("registry.reg", before);
  const Outcome out = Register({"--force", library_});
  EXPECT_EQ(out.exitCode, 1);
  EXPECT_NE(out.err.find(store_.string() + ":2:"), std::string::npos) << out.err;
  EXPECT_EQ(TempDir::Read(store_), before);
}

// A store path naming something other than a regular file: the tool must neither wait on it,
// nor replace it by a file (a device node replaced by a world-writable file).
TEST_F(RegisterCore, RefusesAStorePathThatIsNotARegularFile) {
  // Opening a FIFO to read waits for a writer, and there is none here, so a command that opened it
  // without looking would hang.
  ASSERT_EQ(::mkfifo(store_.c_str(), 0666), 0);
  const Outcome out = Register({library_});
  EXPECT_EQ(out.exitCode, 1);
  EXPECT_NE(out.err.find(store_.string() + " exists and is not a regular file"), std::string::npos)
      << out.err;
  struct stat info {};
  ASSERT_EQ(::lstat(store_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
}

// The written store keeps the permissions of the file it replaces, and a new one gets 0644
// whatever the umask, never those of the temporary file.
TEST_F(RegisterCore, KeepsThePermissionsOfTheStoreItReplaces) {
  struct Case {
    const char* fault;
    std::optional<mode_t> before;  // none: no store yet
    mode_t after;
  };
  // With a common umask of 022, a file created with mode 0664 ends up as 0644, so the last case
  // needs the mode to be set explicitly.
  const Case cases[] = {
      {"creates a new store with the temporary file's 0600", std::nullopt, 0644},
      {"widens a private store", 0600, 0600},
      {"narrows a shared store", 0664, 0664},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // The case before has left its store behind, and its permissions would carry over.
    std::filesystem::remove(store_);
    if (c.before) {
      dir_.Write("registry.reg", std::string(kHeader));
      // chmod ignores the umask, so the file has exactly the mode of the case.
      ASSERT_EQ(::chmod(store_.c_str(), *c.before), 0);
    }
    EXPECT_EQ(Register({"--force", library_}).exitCode, 0);
    struct stat info {};
    ASSERT_EQ(::stat(store_.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permission, set-ID and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, c.after);
  }
}

// A store exported as UTF-16 is read like a UTF-8 one and written back as UTF-8.
TEST_F(RegisterCore, EditsAUtf16Store) {
  const std::string utf8 = std::string(kHeader) + "\n[HKEY_CURRENT_USER\\Other]\n\"A\"=\"b\"\n";
  // These two bytes are the little-endian UTF-16 byte order mark. Adding a zero byte after each
  // character is correct because the text is ASCII.
  std::string utf16 = "\xFF\xFE";
  for (char ch : utf8) {
    utf16.push_back(ch);
    utf16.push_back('\0');
  }
  dir_.Write("registry.reg", utf16);
  EXPECT_EQ(Register({library_}).exitCode, 0);
  EXPECT_EQ(Registered(), Wide(library_));
  // The new key follows the old text, so just the front is compared. A byte order mark kept in the
  // output would shift it and fail.
  EXPECT_EQ(TempDir::Read(store_).substr(0, utf8.size()), utf8);
}

TEST_F(RegisterCore, RefusesALibraryThatIsNotThere) {
  // The library is checked before anything is written, so a refusal leaves no store behind.
  const Outcome out = Register({(dir_.path() / "missing.so").string()});
  EXPECT_EQ(out.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(store_));
}

TEST_F(RegisterCore, RejectsUnknownOptions) {
  // A missing library argument and a misspelled option are both usage errors; "--frce" must not be
  // taken for a path or skipped.
  EXPECT_EQ(Register({}).exitCode, 2);
  EXPECT_EQ(Register({"--frce", library_}).exitCode, 2);
  EXPECT_FALSE(std::filesystem::exists(store_));
}

}  // namespace
}  // namespace depthscope
