/*
 * Drives the session bootstrap and its diagnosis with real store files and small shared libraries
 * loaded into the test process. Helpers build the store text, a fixture writes it to a temporary
 * folder, and the code under test follows it to a library and its entry point. The fake core
 * counts its calls and gives each of the first 64 its own session pointer, which shows whether it
 * ran and for which call. Its counter runs on between tests, so they compare against a count taken
 * just before; a dedicated copy serves the one test that needs absolute numbers.
 */
#include "runtime/session_bootstrap.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/bootstrap_diagnosis.h"
#include "tests/runtime/temp_dir.h"

namespace depthscope {
namespace {

using testing::TempDir;

std::string StoreNaming(std::string_view data) {
  return "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n\"Core\"=" +
         std::string(data) + "\n";
}
// Starts with a string of quotes two longer than the path and copies the path over the middle.
// Nothing is escaped, so the path must hold no quote or backslash.
std::string Quoted(std::string_view path) {
  std::string out(path.size() + 2, '"');
  path.copy(out.data() + 1, path.size());
  return out;
}

// `text` as hex(n) data: UTF-16LE with its terminating zero.
std::string HexUtf16(int type, std::string_view text) {
  std::string out = "hex(";
  out += std::to_string(type) + "):";
  // Each character prints as six, such as "61,00," for 'a', which with the ending zero takes 7 of
  // the 8 bytes. The cast keeps a negative char from printing as more than two digits.
  char byte[8];
  for (char c : text) {
    std::snprintf(byte, sizeof byte, "%02x,00,", static_cast<unsigned char>(c));
    out += byte;
  }
  return out + "00,00";
}

// Sets an environment variable for the scope of one test.
class ScopedVariable {
 public:
  // Keeps the name pointer and not a copy, so the name must outlive the object; the callers pass
  // literals.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  // Removes the variable and does not bring back a value it had before.
  ~ScopedVariable() { ::unsetenv(name_); }

 private:
  const char* name_;
};

bool IsLoaded(const char* path) {
  // With RTLD_NOLOAD, dlopen gives a handle just for a library already in the process and does not
  // load one, so asking leaves the answer unchanged.
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);  // drops only the count NOLOAD added
  return handle != nullptr;
}

// How many loaded objects have this file name (a library loaded twice would show twice).
int LoadedCopies(const std::string& path) {
  // dl_iterate_phdr takes a plain function and one data pointer, so the path sought and the count
  // travel together in this struct.
  struct Search {
    std::string path;
    int count = 0;
  } search{std::filesystem::canonical(path).string()};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        std::error_code ec;
        // The main program is listed with an empty name and is skipped. The error code form of
        // canonical matters because some entries, such as the kernel's own object, name no file;
        // they give an empty path, which matches nothing, instead of an exception.
        if (info->dlpi_name != nullptr && *info->dlpi_name != '\0' &&
            std::filesystem::canonical(info->dlpi_name, ec) == s->path)
          ++s->count;
        // Zero continues the walk; another value would end it at this object.
        return 0;
      },
      &search);
  return search.count;
}

// The counters of one copy of the fake core library, which the test loads itself.
struct FakeCore {
  // Opening a library that is already loaded gives the same copy, so these functions see the
  // counter the bootstrap advances. The handle is never closed, which keeps library and counter
  // alive until the process ends. ASSERT macros cannot be used in a constructor, hence EXPECT.
  explicit FakeCore(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(handle, nullptr) << dlerror();
    calls = reinterpret_cast<int (*)()>(dlsym(handle, "FakeCore_Calls"));
    sessionOfCall = reinterpret_cast<CamSession* (*)(int)>(dlsym(handle, "FakeCore_SessionOfCall"));
  }
  void* handle;
  int (*calls)();
  CamSession* (*sessionOfCall)(int);
};

// Opens the fake core for each test, so it is in memory before any bootstrap here runs. A test
// that asks whether the bootstrap loads something therefore needs another library.
class Bootstrap : public ::testing::Test {
 protected:
  // An environment whose store file holds `text`.
  StoreEnvironment StoreWith(const std::string& text) {
    StoreEnvironment env;
    env.registry = dir_.Write("registry.reg", text).string();
    return env;
  }

  TempDir dir_;
  FakeCore fake_{FAKE_CORE_PATH};
};

TEST_F(Bootstrap, NullAddressGivesMinus101AndReadsNothing) {
  // A private copy of a library, so that no other test can have loaded it.
  const auto copy = dir_.path() / "libcopy.so";
  std::filesystem::copy_file(NO_ENTRY_CORE_PATH, copy);
  const StoreEnvironment env = StoreWith(StoreNaming(Quoted(copy.string())));
  // The overload without an environment finds its store through this variable, so both calls below
  // face a store that names a loadable library.
  ScopedVariable registry("DEPTHSCOPE_REGISTRY", *env.registry);

  EXPECT_EQ(BootstrapSession(nullptr), kStatusNullArgument);
  EXPECT_EQ(BootstrapSession(nullptr, env), kStatusNullArgument);
  EXPECT_FALSE(IsLoaded(copy.c_str()));

  // The same store with an address does load the copy: the check above can see a load.
  CamSession* session = nullptr;
  // The copy lacks the entry point, so the call fails, but only after the library has been loaded.
  EXPECT_EQ(BootstrapSession(&session, env), kStatusFailed);
  EXPECT_TRUE(IsLoaded(copy.c_str()));
}

struct FailureCase {
  const char* fault;  // what a bootstrap that passes this case would be doing wrong
  std::string store;  // empty: no store file at all
};
// GoogleTest finds this through the namespace of the type, so it must stay beside it. Failures
// then show the fault text instead of raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.fault;
}

class BootstrapFailure : public Bootstrap, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BootstrapFailure, GivesMinus1AndLeavesThePointerNull) {
  const FailureCase& c = GetParam();
  StoreEnvironment env;
  // Points at a file that does not exist, so the case without a store cannot pick up one belonging
  // to the user.
  env.registry = (dir_.path() / "none.reg").string();
  if (!c.store.empty()) env = StoreWith(c.store);

  const int callsBefore = fake_.calls();
  CamSession* session = nullptr;
  EXPECT_EQ(BootstrapSession(&session, env), kStatusFailed);
  EXPECT_EQ(session, nullptr);
  // The count catches a bootstrap that reaches the entry point and then hides it by returning -1
  // and a null session.
  EXPECT_EQ(fake_.calls(), callsBefore);
}

const std::string kFake = FAKE_CORE_PATH;

// Except for the missing file and the dword, these stores name the working fake core, so the store
// has to be the reason for failing. Extra leading slashes name the same file, so the padded path
// is refused for its 256 characters alone. In the malformed store the bad line follows a good
// Core, so finding the value is not enough: the rest must parse too.
INSTANTIATE_TEST_SUITE_P(
    Store, BootstrapFailure,
    ::testing::Values(
        FailureCase{"works without a store file", ""},
        FailureCase{"works without the key",
                    "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n"
                    "\"Core\"=" +
                        Quoted(kFake) + "\n"},
        FailureCase{"works without the value",
                    "Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n\"Other\"=" +
                        Quoted(kFake) + "\n"},
        FailureCase{"loads an expandable string", StoreNaming(HexUtf16(2, kFake))},
        FailureCase{"loads a dword", StoreNaming("dword:00000001")},
        FailureCase{"loads a value of 256 characters",
                    StoreNaming(Quoted(std::string(256 - kFake.size(), '/') + kFake))},
        FailureCase{"loads from a malformed store",
                    StoreNaming(Quoted(kFake)) + "\"Broken\"=dword:zz\n"}));

// The stores are well formed here and the library is at fault. The empty value has a case of its
// own because dlopen with an empty name returns the running program.
INSTANTIATE_TEST_SUITE_P(
    Library, BootstrapFailure,
    ::testing::Values(FailureCase{"claims success for a file that does not exist",
                                  StoreNaming(Quoted("/nonexistent/libnothing.so"))},
                      FailureCase{"claims success for a bare name the loader does not find",
                                  StoreNaming(Quoted("libdepthscope-nothing.so"))},
                      FailureCase{"loads the program itself for an empty value",
                                  StoreNaming("\"\"")},
                      FailureCase{"claims success for a library without the entry point",
                                  StoreNaming(Quoted(NO_ENTRY_CORE_PATH))}));

TEST_F(Bootstrap, TextFileIsNoLibrary) {
  // The file exists and is a regular one, so it is the loader that has to turn it down.
  const auto text = dir_.Write("not-a-library.so", "this is text\n");
  CamSession* session = nullptr;
  EXPECT_EQ(BootstrapSession(&session, StoreWith(StoreNaming(Quoted(text.string())))),
            kStatusFailed);
  EXPECT_EQ(session, nullptr);
}

TEST_F(Bootstrap, LibraryWithoutEntryPointStaysLoaded) {
  CamSession* session = nullptr;
  EXPECT_EQ(BootstrapSession(&session, StoreWith(StoreNaming(Quoted(NO_ENTRY_CORE_PATH)))),
            kStatusFailed);
  EXPECT_EQ(session, nullptr);
  // A failed lookup of the entry point does not unload the library.
  EXPECT_TRUE(IsLoaded(NO_ENTRY_CORE_PATH));
}

TEST_F(Bootstrap, BareNameGoesThroughTheStandardSearch) {
  // A system library found only by the loader's search (it is not in the working folder)
  // and lacking the entry point: it ends up loaded, and the result is -1.
  constexpr const char* kBare = "libz.so.1";
  // If something else had loaded it, the last check would pass without any search, so the test is
  // skipped.
  if (IsLoaded(kBare)) GTEST_SKIP() << kBare << " is loaded already";
  CamSession* session = nullptr;
  EXPECT_EQ(BootstrapSession(&session, StoreWith(StoreNaming(Quoted(kBare)))), kStatusFailed);
  EXPECT_TRUE(IsLoaded(kBare)) << "a bare name was not searched for";
}

TEST_F(Bootstrap, ValueOf255CharactersIsLoaded) {
  // The longest accepted value: a path of 40 characters gets 215 slashes in front. The path itself
  // must not exceed 255, or the unsigned subtraction wraps.
  const std::string padded = std::string(255 - kFake.size(), '/') + kFake;
  ASSERT_EQ(padded.size(), 255u);
  // The number the next call will have, taken before the bootstrap so that the returned session
  // can be matched to that very call.
  const int call = fake_.calls() + 1;
  CamSession* session = nullptr;
  EXPECT_EQ(BootstrapSession(&session, StoreWith(StoreNaming(Quoted(padded)))), kStatusSuccess);
  EXPECT_EQ(session, fake_.sessionOfCall(call));
}

TEST_F(Bootstrap, StringWrittenAsHex1IsLoaded) {
  CamSession* session = nullptr;
  // Same data as the refused expandable string, with type 1 in place of 2, so the type alone
  // decides.
  EXPECT_EQ(BootstrapSession(&session, StoreWith(StoreNaming(HexUtf16(1, kFake)))), kStatusSuccess);
  EXPECT_NE(session, nullptr);
}

TEST_F(Bootstrap, ProcessEnvironmentChoosesTheStore) {
  ScopedVariable registry("DEPTHSCOPE_REGISTRY",
                          dir_.Write("env.reg", StoreNaming(Quoted(kFake))).string());
  CamSession* session = nullptr;
  // No environment is passed, so DEPTHSCOPE_REGISTRY must lead to the store.
  EXPECT_EQ(BootstrapSession(&session), kStatusSuccess);
  EXPECT_NE(session, nullptr);
}

// Status and session vary independently: a success may come without a session, and a failure with
// one.
struct StatusCase {
  CamStatus status;
  bool writes;  // whether the entry point writes a session
};
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.status << (c.writes ? " with a session" : " without a session");
}

class EntryPointStatus : public Bootstrap, public ::testing::WithParamInterface<StatusCase> {};

// Catches a bootstrap that maps the entry point's failures to -1, treats positive
// statuses as errors, or writes or clears the pointer itself.
TEST_P(EntryPointStatus, ComesBackUnchanged) {
  const StatusCase& c = GetParam();
  // The fake core runs in this process and reads both variables on each call, so they must be set
  // before the first bootstrap and last until the second.
  ScopedVariable status("FAKE_CORE_STATUS", std::to_string(c.status));
  ScopedVariable writes("FAKE_CORE_WRITES", c.writes ? "1" : "0");
  const StoreEnvironment env = StoreWith(StoreNaming(Quoted(kFake)));

  const int call = fake_.calls() + 1;
  CamSession* session = nullptr;
  EXPECT_EQ(BootstrapSession(&session, env), c.status);
  EXPECT_EQ(fake_.calls(), call);
  // Each call has its own pointer, so equality shows that the session came from this call and was
  // passed on untouched.
  EXPECT_EQ(session, c.writes ? fake_.sessionOfCall(call) : nullptr);

  const std::u16string path(kFake.begin(), kFake.end());
  // Cleared so that the last check sees what the second call wrote and not a leftover.
  session = nullptr;
  // Goes to the library directly, without a store, and is the second call to the entry point,
  // hence call + 1 below.
  EXPECT_EQ(CreateSessionFromLibrary(path.c_str(), &session), c.status);
  EXPECT_EQ(session, c.writes ? fake_.sessionOfCall(call + 1) : nullptr);
}

// The values -1 and -101 are also the bootstrap's own results and must pass through like the rest.
// The case -303 with a session checks that a failing status does not clear the pointer, and the
// two limits catch a narrowing of the status.
INSTANTIATE_TEST_SUITE_P(Statuses, EntryPointStatus,
                         ::testing::Values(StatusCase{0, true}, StatusCase{0, false},
                                           StatusCase{7, true}, StatusCase{-3, false},
                                           StatusCase{-202, false}, StatusCase{-1, false},
                                           StatusCase{-101, false}, StatusCase{-303, true},
                                           StatusCase{INT32_MIN, false},
                                           StatusCase{INT32_MAX, true}));

TEST(BootstrapTwice, LoadsTheLibraryOnceAndCallsTheEntryPointTwice) {
  // The absolute numbers 1 and 2 below hold only if this copy's counter starts at zero, so no
  // other test may use this path.
  ASSERT_FALSE(IsLoaded(FAKE_CORE_ONCE_PATH)) << "another test loaded the dedicated copy";
  TempDir dir;
  StoreEnvironment env;
  env.registry = dir.Write("registry.reg", StoreNaming(Quoted(FAKE_CORE_ONCE_PATH))).string();

  CamSession* first = nullptr;
  CamSession* second = nullptr;
  EXPECT_EQ(BootstrapSession(&first, env), kStatusSuccess);
  EXPECT_EQ(BootstrapSession(&second, env), kStatusSuccess);

  // Counted before the test opens the library itself, so this one copy is the bootstrap's doing.
  EXPECT_EQ(LoadedCopies(FAKE_CORE_ONCE_PATH), 1);
  FakeCore fake(FAKE_CORE_ONCE_PATH);
  // A library unloaded and loaded again between the two bootstraps would have started its counter
  // afresh and would report 1.
  EXPECT_EQ(fake.calls(), 2);
  EXPECT_EQ(first, fake.sessionOfCall(1));
  EXPECT_EQ(second, fake.sessionOfCall(2));
}

TEST(CreateSessionFromLibrary, UnusablePathsGiveMinus1) {
  CamSession* session = nullptr;
  // 0xD800 opens a surrogate pair, but 'x' does not complete it, so this is not valid UTF-16 and
  // has no UTF-8 form to load.
  const char16_t lone[] = {u'/', 0xD800, u'x', 0};
  // The cast gives the null pointer the same type as the other two; without it the list has no
  // common element type.
  for (const char16_t* path : {static_cast<const char16_t*>(nullptr), u"", lone}) {
    EXPECT_EQ(CreateSessionFromLibrary(path, &session), kStatusFailed);
    EXPECT_EQ(session, nullptr);
  }
}

struct DiagnosisCase {
  const char* fault;
  std::string store;  // empty: no store file
  BootstrapCause cause;
  std::vector<std::string> mentions;  // a leading "$STORE" stands for the store file's path
};
void PrintTo(const DiagnosisCase& c, std::ostream* os) {
  *os << c.fault;
}

class Diagnosis : public Bootstrap, public ::testing::WithParamInterface<DiagnosisCase> {};

TEST_P(Diagnosis, NamesTheCauseInOneLine) {
  const DiagnosisCase& c = GetParam();
  StoreEnvironment env;
  // The name StoreWith uses as well, so "$STORE" stands for the same path whether or not the file
  // exists.
  env.registry = (dir_.path() / "registry.reg").string();
  if (!c.store.empty()) env = StoreWith(c.store);

  const int callsBefore = fake_.calls();
  const BootstrapDiagnosis d = DiagnoseBootstrap(env);
  EXPECT_EQ(d.cause, c.cause) << d.message;
  EXPECT_EQ(d.message.find('\n'), std::string::npos);
  // Taken by value because the placeholder is replaced in place. "$STORE" is 6 characters long, so
  // "$STORE:5:" turns into the store's path followed by ":5:".
  for (std::string mention : c.mentions) {
    if (mention.starts_with("$STORE")) mention.replace(0, 6, *env.registry);
    EXPECT_NE(d.message.find(mention), std::string::npos) << mention << " not in: " << d.message;
  }
  // Holds for the working library as well: the diagnosis may load it and look for the entry point,
  // but must not create a session.
  EXPECT_EQ(fake_.calls(), callsBefore) << "the diagnosis called the entry point";
}

INSTANTIATE_TEST_SUITE_P(
    Causes, Diagnosis,
    ::testing::Values(DiagnosisCase{"does not say where to register",
                                    "",
                                    BootstrapCause::kNotRegistered,
                                    {"no camera runtime is registered", "$STORE",
                                     "HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch",
                                     "\"Core\"", "scripts/register-core"}},
                      DiagnosisCase{
                          "hides a missing value",
                          StoreNaming("\"\"").replace(StoreNaming("\"\"").find("\"Core\""), 6,
                                                      "\"Other\""),
                          BootstrapCause::kNotRegistered,
                          {"$STORE", "\"Core\""}},
                      DiagnosisCase{"hides the malformed line",
                                    StoreNaming(Quoted(kFake)) + "oops\n",
                                    BootstrapCause::kMalformedStore,
                                    {"$STORE:5:"}},
                      DiagnosisCase{"hides the value's type",
                                    StoreNaming(HexUtf16(2, kFake)),
                                    BootstrapCause::kOtherType,
                                    {"not a string"}},
                      DiagnosisCase{"hides the length limit",
                                    StoreNaming(Quoted(std::string(300, 'a'))),
                                    BootstrapCause::kTooLong,
                                    {"255"}},
                      DiagnosisCase{"loads the part of the path before a NUL",
                                    StoreNaming(HexUtf16(1, std::string(kFake) + '\0' + "x")),
                                    BootstrapCause::kHoldsNul,
                                    {"$STORE", "\"Core\"", "holds a NUL character"}},
                      DiagnosisCase{"waits on a FIFO or reads a device named as the library",
                                    StoreNaming(Quoted("/dev/zero")),
                                    BootstrapCause::kCannotLoad,
                                    {"/dev/zero: not a regular file"}},
                      DiagnosisCase{"drops the loader's reason",
                                    StoreNaming(Quoted("/nonexistent/libnothing.so")),
                                    BootstrapCause::kCannotLoad,
                                    {"/nonexistent/libnothing.so", "No such file"}},
                      DiagnosisCase{"misses the missing entry point",
                                    StoreNaming(Quoted(NO_ENTRY_CORE_PATH)),
                                    BootstrapCause::kNoEntryPoint,
                                    {NO_ENTRY_CORE_PATH, "CamSession_Create"}},
                      DiagnosisCase{"blames a library that works",
                                    StoreNaming(Quoted(kFake)),
                                    BootstrapCause::kReady,
                                    {FAKE_CORE_PATH}}));

}  // namespace
}  // namespace depthscope
