// Hosts creating objects by programmatic identifier: the registry lookup (with CurVer), loading
// the registered library and keeping it while objects live, late-bound calls on the object, error
// 429 for every way creation fails, and creation in a host process of its own.
#include "platform/com/create_object.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "com/com_fixture.h"
#include "platform/automation/error.h"
#include "support/other_user.h"

// The process environment, handed as it is to posix_spawn in RunHost.
extern char** environ;

using namespace kw;

namespace {

// The test component's DllCanUnloadNow, asked without loading the library.
HRESULT ComponentCanUnloadNow() {
    // RTLD_NOLOAD makes dlopen return a handle only when the library is already in the process, so
    // asking never loads it. The handle adds a reference, which the dlclose below gives back.
    void* handle = ::dlopen(kwtest::ComponentPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    // When the library is not loaded, E_UNEXPECTED is neither S_OK nor S_FALSE, so any check that
    // expects an answer from the component fails.
    if (!handle) return E_UNEXPECTED;
    const auto fn = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, kDllCanUnloadNow));
    // A library lacking the export gives the same E_UNEXPECTED.
    const HRESULT hr = fn ? fn() : E_UNEXPECTED;
    ::dlclose(handle);
    return hr;
}

// Empties HKEY_CLASSES_ROOT, so that the next case registers afresh.
void ClearClasses() {
    // Deleting the machine-wide Software\\Classes tree removes every registration. FileNotFound is
    // accepted so that clearing an already empty registry passes. ASSERT here leaves only this
    // helper, not the calling test.
    const RegStatus s = RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Classes");
    ASSERT_TRUE(s == regerr::Success || s == regerr::FileNotFound) << s;
}

// Wraps the object in a Variant and forwards to CallByName. args is taken by value so callers can
// pass brace lists. In these tests, property reads such as Count and Greeting use the default
// Method kind.
Variant Call(const std::shared_ptr<Dispatch>& object, const char* name,
             std::vector<Variant> args = {}, CallKind kind = CallKind::Method) {
    return CallByName(Variant(object), name, args, kind);
}

// Every test of this fixture starts with the test component registered through ComTest's
// RegisterComponent, but with its library not yet loaded.
class CreateObjectTest : public kwtest::ComTest {
  protected:
    void SetUp() override { RegisterComponent(); }
};

// The version-independent ProgID, the versioned one and a spelling in other case must all reach
// the Greeter class. Across all three iterations exactly one server library, the test component,
// is listed, so repeated creation reuses it.
TEST_F(CreateObjectTest, CreatesByEitherProgIdInAnyCase) {
    for (const char* progId : {"KWComTest.Greeter", "KWComTest.Greeter.1", "kwcomtest.GREETER"}) {
        SCOPED_TRACE(progId);
        const auto object = CreateObject(progId);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->ClassName(), "Greeter");
        EXPECT_EQ(Call(object, "Greet", {Variant("World")}).toString(), "Hello, World");
        EXPECT_EQ(LoadedServerLibraries(),
                  std::vector<std::filesystem::path>{kwtest::ComponentPath()});
    }
}

// Each case breaks the version-independent key in one way, yet resolving must still give the
// Greeter class. Afterwards ProgIDFromCLSID must answer with the versioned ProgID.
TEST_F(CreateObjectTest, FollowsCurVerToTheCurrentVersion) {
    const std::string greeterClsid(kwtest::kGreeterClsid);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The first case removes the key's own CLSID, so only CurVer can lead to the class. The second
    // points that CLSID at the broken class; Greeter still being the answer shows that CurVer's
    // target is read before it. The rest make CurVer unusable, and the lookup must still end at
    // Greeter.
    const Case cases[] = {
        {"the version-independent key has no CLSID of its own",
         [] { ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "KWComTest.Greeter\\CLSID"), 0); }},
        {"the current version's CLSID wins over an outdated one",
         [] {
             kwtest::SetClassesValue("KWComTest.Greeter\\CLSID", "",
                                     std::string(kwtest::kBrokenClsid));
         }},
        {"CurVer naming itself",
         [] { kwtest::SetClassesValue("KWComTest.Greeter\\CurVer", "", "kwcomtest.greeter"); }},
        {"CurVer naming a version that is not registered",
         [] { kwtest::SetClassesValue("KWComTest.Greeter\\CurVer", "", "KWComTest.Greeter.7"); }},
        {"CurVer naming a version without a CLSID",
         [] {
             // The version key exists with only a default value and no CLSID subkey.
             kwtest::SetClassesValue("KWComTest.Greeter.7", "", "a version in the making");
             kwtest::SetClassesValue("KWComTest.Greeter\\CurVer", "", "KWComTest.Greeter.7");
         }},
        {"CurVer with a backslash",
         [] { kwtest::SetClassesValue("KWComTest.Greeter\\CurVer", "", "CLSID\\x"); }},
    };
    // Each case registers afresh and ends with ClearClasses, so one case's change never reaches
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterComponent();
        c.change();
        Guid clsid;
        ASSERT_EQ(CLSIDFromProgID("KWComTest.Greeter", clsid), S_OK) << ComLastErrorMessage();
        EXPECT_EQ(clsid.ToString(), greeterClsid);
        const auto object = CreateObject("KWComTest.Greeter");
        // Resolving is not enough: the object must also be created from the resolved class and
        // answer.
        EXPECT_EQ(Call(object, "Greet", {Variant("CurVer")}).toString(), "Hello, CurVer");
        ClearClasses();
    }
    // The loop ended with the classes cleared, so register once more for the reverse lookup.
    RegisterComponent();
    std::string progId;
    // The reverse lookup gives the versioned ProgID, the one registration writes under the class's
    // ProgID key.
    ASSERT_EQ(ProgIDFromCLSID(*Guid::Parse(greeterClsid), progId), S_OK);
    EXPECT_EQ(progId, "KWComTest.Greeter.1");
}

// Late-bound calls find members without regard to case and keep state per object. A wrong call
// raises an AutomationError whose number names the kind of mistake, and it leaves the object
// unchanged.
TEST_F(CreateObjectTest, LateBoundCallsReachTheObjectByName) {
    const auto object = CreateObject("KWComTest.Greeter");
    EXPECT_EQ(Call(object, "greet", {Variant("Ann")}).toString(), "Hello, Ann");
    EXPECT_EQ(Call(object, "Count").toLong(), 1);
    // A property put replaces the greeting. The next Greet uses it and turns the integer 7 into
    // the text 7, giving Hi, 7 and a count of 2.
    Call(object, "Greeting", {Variant("Hi")}, CallKind::PropertyPut);
    EXPECT_EQ(Call(object, "GREETING").toString(), "Hi");
    EXPECT_EQ(Call(object, "Greet", {Variant(std::int32_t{7})}).toString(), "Hi, 7");
    EXPECT_EQ(Call(object, "Count").toLong(), 2);
    // A second object has its own state.
    const auto other = CreateObject("KWComTest.Greeter.1");
    EXPECT_EQ(Call(other, "Count").toLong(), 0);
    EXPECT_EQ(Call(other, "Greeting").toString(), "Hello");

    struct Case {
        const char* what;
        const char* name;
        std::vector<Variant> args;
        CallKind kind;
        std::int32_t error;
    };
    // Putting a read-only property reports a missing member rather than an error of its own.
    // Reading a property with an argument counts as a wrong argument count.
    const Case cases[] = {
        {"missing method", "Wave", {}, CallKind::Method, err::MemberNotFound},
        {"missing property put",
         "Colour",
         {Variant("red")},
         CallKind::PropertyPut,
         err::MemberNotFound},
        {"put on a read-only property",
         "Count",
         {Variant(std::int32_t{5})},
         CallKind::PropertyPut,
         err::MemberNotFound},
        {"method without its argument", "Greet", {}, CallKind::Method, err::WrongArgumentCount},
        {"method with one argument too many",
         "Greet",
         {Variant("a"), Variant("b")},
         CallKind::Method,
         err::WrongArgumentCount},
        {"property read with an argument",
         "Greeting",
         {Variant("x")},
         CallKind::Method,
         err::WrongArgumentCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the error number is checked. Reaching ADD_FAILURE means the call returned normally.
        try {
            Call(object, c.name, c.args, c.kind);
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), c.error);
        }
    }
    // Still 2 from the two greetings above: none of the six wrong calls was counted.
    EXPECT_EQ(Call(object, "Count").toLong(), 2) << "failed calls changed the object";
}

// The component library stays loaded while any object, or a copy of one, lives.
// CoFreeUnusedLibraries returns how many libraries it unloaded, and it unloads the component only
// once its DllCanUnloadNow says S_OK.
TEST_F(CreateObjectTest, TheLibraryStaysLoadedUntilTheLastObjectIsReleased) {
    const auto path = kwtest::ComponentPath();
    // Registration alone does not load the library.
    EXPECT_FALSE(kwtest::IsLoaded(path));
    auto first = CreateObject("KWComTest.Greeter");
    auto second = CreateObject("KWComTest.Greeter");
    // copy shares first's object, so releasing first alone leaves that object alive.
    auto copy = first;
    EXPECT_TRUE(kwtest::IsLoaded(path));

    const std::function<void()> releases[] = {
        [&] { first.reset(); },
        [&] { second.reset(); },
        [&] { copy.reset(); },
    };
    // The checks run before each release. Before the last release only copy is alive, and that
    // alone keeps the library.
    for (const auto& release : releases) {
        EXPECT_EQ(ComponentCanUnloadNow(), S_FALSE);
        // 0 means no library was unloaded.
        EXPECT_EQ(CoFreeUnusedLibraries(), 0u);
        EXPECT_TRUE(kwtest::IsLoaded(path));
        release();
    }
    // After all three releases the component agrees to unload, exactly one library is freed, and
    // no server library is listed any more.
    EXPECT_EQ(ComponentCanUnloadNow(), S_OK);
    EXPECT_EQ(CoFreeUnusedLibraries(), 1u);
    EXPECT_FALSE(kwtest::IsLoaded(path));
    EXPECT_TRUE(LoadedServerLibraries().empty());

    // A held class factory keeps it loaded as well; after unloading, creation loads it again.
    std::shared_ptr<ClassFactory> factory;
    // The library was unloaded above, so getting the class object loads it again, and the held
    // factory alone keeps it.
    ASSERT_EQ(CoGetClassObject(*Guid::Parse(kwtest::kGreeterClsid), factory), S_OK);
    EXPECT_EQ(CoFreeUnusedLibraries(), 0u);
    const auto made = factory->CreateInstance();
    // With the factory gone, the object made from it still keeps the library loaded and usable.
    factory.reset();
    EXPECT_EQ(CoFreeUnusedLibraries(), 0u);
    EXPECT_EQ(Call(made, "Greet", {Variant("again")}).toString(), "Hello, again");
}

// Each failure raises kCannotCreateObject. Its description starts with the fixed prefix and holds
// both the status in hexadecimal and a piece of the reason.
TEST_F(CreateObjectTest, EveryWayCreationFailsRaises429WithTheReason) {
    const std::string greeterKey = "CLSID\\" + std::string(kwtest::kGreeterClsid);
    // A well-formed class identifier that the test component has no class for.
    const std::string strayClsid = "{0BADC0DE-0000-4000-8000-000000000001}";
    struct Case {
        const char* what;
        std::string progId;
        std::function<void()> setup;
        HRESULT status;
        const char* reason;  // a piece of the description
    };
    // The cases follow creation's path: ProgID text, ProgID to class, class key, server path,
    // library load, entry point, class in the library, then the factory. A ProgID containing
    // backslashes is refused rather than read as a path into another key.
    const Case cases[] = {
        {"unknown ProgID", "KWComTest.Nothing", [] {}, CO_E_CLASSSTRING, "not registered"},
        {"empty ProgID", "", [] {}, CO_E_CLASSSTRING, "not a programmatic identifier"},
        {"ProgID reaching into other keys", greeterKey + "\\ProgID", [] {}, CO_E_CLASSSTRING,
         "not a programmatic identifier"},
        {"ProgID without a class", "KWComTest.Orphan",
         [] { kwtest::SetClassesValue("KWComTest.Orphan", "", "no class"); }, CO_E_CLASSSTRING,
         "no valid class identifier"},
        {"ProgID with a malformed class", "KWComTest.Orphan",
         [] { kwtest::SetClassesValue("KWComTest.Orphan\\CLSID", "", "6F1C2B9A"); },
         CO_E_CLASSSTRING, "no valid class identifier"},
        {"class not registered", "KWComTest.Stray",
         [&] { kwtest::SetClassesValue("KWComTest.Stray\\CLSID", "", strayClsid); },
         REGDB_E_CLASSNOTREG, "is not registered"},
        {"class without its server key", "KWComTest.Greeter",
         [&] { ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, greeterKey + "\\InprocServer32"), 0); },
         REGDB_E_CLASSNOTREG, "no in-process server"},
        {"library file missing", "KWComTest.Greeter",
         [&] {
             // An absolute path that names no file; the description must name that path.
             kwtest::SetClassesValue(greeterKey + "\\InprocServer32", "",
                                     "/nonexistent/libkwtest_com_component.so");
         },
         HRESULT_MOD_NOT_FOUND, "/nonexistent/libkwtest_com_component.so"},
        {"library named without a path", "KWComTest.Greeter",
         [&] {
             // Only absolute paths are accepted. This bare file name, like the relative path of
             // the next case, is refused with CO_E_DLLNOTFOUND.
             kwtest::SetClassesValue(greeterKey + "\\InprocServer32", "",
                                     kwtest::ComponentPath().filename().string());
         },
         CO_E_DLLNOTFOUND, "not an absolute path"},
        {"library named by a relative path", "KWComTest.Greeter",
         [&] {
             kwtest::SetClassesValue(greeterKey + "\\InprocServer32", "",
                                     "lib/" + kwtest::ComponentPath().filename().string());
         },
         CO_E_DLLNOTFOUND, "not an absolute path"},
        {"library without entry points", "KWComTest.Greeter",
         [&] {
             // canonical makes the path absolute and existing, so loading succeeds and the missing
             // DllGetClassObject export is what fails.
             kwtest::SetClassesValue(
                 greeterKey + "\\InprocServer32", "",
                 std::filesystem::canonical(KWTEST_LIBRARY_WITHOUT_ENTRY_POINTS).string());
         },
         CO_E_ERRORINDLL, "does not export DllGetClassObject"},
        {"class the library does not have", "KWComTest.Stray",
         [&] {
             // The stray class gets a server entry pointing at the real component, which answers
             // CLASS_E_CLASSNOTAVAILABLE for a class it does not have.
             kwtest::SetClassesValue("KWComTest.Stray\\CLSID", "", strayClsid);
             kwtest::SetClassesValue("CLSID\\" + strayClsid + "\\InprocServer32", "",
                                     kwtest::ComponentPath().string());
         },
         CLASS_E_CLASSNOTAVAILABLE, "has no class"},
        {"factory raising an error", "KWComTest.Broken", [] {}, E_ACCESSDENIED,
         "the broken class refuses to be made"},
        {"factory giving nothing", "KWComTest.Empty", [] {}, E_FAIL, "gave no object"},
    };
    // Each case registers afresh, applies its setup and expects the exception. It then frees
    // unused libraries and checks that the component is not loaded, so no failing path may keep
    // it. ClearClasses undoes the setup before the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterComponent();
        c.setup();
        try {
            CreateObject(c.progId);
            ADD_FAILURE() << "an object was created";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), kCannotCreateObject);
            // rfind at position 0 returns 0 only when the description starts with the prefix.
            EXPECT_EQ(e.description().rfind("ActiveX component can't create object: ", 0), 0u)
                << e.description();
            // HResultHex gives the status as hexadecimal text, which must appear in the
            // description.
            EXPECT_NE(e.description().find(HResultHex(c.status)), std::string::npos)
                << e.description();
            EXPECT_NE(e.description().find(c.reason), std::string::npos) << e.description();
        }
        CoFreeUnusedLibraries();
        EXPECT_FALSE(kwtest::IsLoaded(kwtest::ComponentPath()));
        ClearClasses();
    }
}

// exitCode stays -1 when the host could not be spawned or did not exit normally.
struct HostRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads until end of file or an error, appending only the bytes each read returned, then closes
// the descriptor.
std::string Drain(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Runs the test host with `args`; it inherits this process's environment (and so its registry).
HostRun RunHost(const std::vector<std::string>& args) {
    HostRun run;
    int out[2];
    int err[2];
    // Without both pipes the run is returned as it is: exit code -1 and no output.
    if (::pipe(out) != 0 || ::pipe(err) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The host's standard output and standard error go to the write ends of the two pipes.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The host drops the read ends, which only this process reads.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // argv[0] is the host's own path, followed by the given arguments.
    std::vector<std::string> all{KWTEST_HOST};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // data() gives the non-const char* that posix_spawn expects. all must outlive the spawn, since
    // argv points into it.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, KWTEST_HOST, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The write ends were closed just above, so reading reaches end of file once the host's copies
    // close. Without that close, Drain would wait forever.
    run.out = Drain(out[0]);
    run.err = Drain(err[0]);
    // After a failed spawn there is no child to wait for, and the exit code stays -1.
    if (spawned != 0) return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A host ended by a signal reports -1, like a failed spawn.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The host creates and calls the object using only the registry written by this process. It prints
// the result and exits 0, or it writes the error and its number to standard error and exits 2.
TEST_F(CreateObjectTest, AHostProcessCreatesTheObjectFromTheRegistryAlone) {
    // Registered by this process; created and called only by the host.
    ASSERT_FALSE(kwtest::IsLoaded(kwtest::ComponentPath()));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string errStart;
    };
    const Case cases[] = {
        {{"KWComTest.Greeter", "Greet", "World"}, 0, "Hello, World\n", ""},
        {{"KWComTest.Greeter.1", "Greeting"}, 0, "Hello\n", ""},
        {{"KWComTest.Greeter", "Wave"}, 2, "", "error 438: "},
        {{"KWComTest.Nothing", "Greet", "x"},
         2,
         "",
         "error 429: ActiveX component can't create object: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const HostRun run = RunHost(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, c.out);
        // An empty errStart matches any output, since rfind of an empty string at position 0
        // returns 0.
        EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
    }
    // The objects lived only in the host, so this process never loaded the component.
    EXPECT_FALSE(kwtest::IsLoaded(kwtest::ComponentPath()));

    // Without the registration the host cannot create it.
    ASSERT_EQ(UnregisterServerLibrary(kwtest::ComponentPath()), S_OK);
    // The same command that succeeded above must now fail to create the object.
    const HostRun after = RunHost({"KWComTest.Greeter", "Greet", "World"});
    EXPECT_EQ(after.exitCode, 2);
    EXPECT_EQ(after.err.rfind("error 429: ", 0), 0u) << after.err;
}

// The per-user classes over the machine's: a user's own registration wins while its library is
// there; once that library is gone, the machine-wide one of the same class is used again.
TEST_F(CreateObjectTest, APerUserRegistrationWinsUnlessItsLibraryIsGone) {
    // A copy of the component in a folder of its own: a different file with the same classes, so
    // the loaded path shows which registration was used.
    const std::filesystem::path copy = registry_.path() / "own" / "libGreeterCopy.so";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(kwtest::ComponentPath(), copy);
    const std::string clsid(kwtest::kGreeterClsid);
    RegKey key;
    // The per-user registration under HKEY_CURRENT_USER's Software\\Classes holds the ProgID's
    // CLSID and the class's server path, which points at the copy. key is reopened for each.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Classes\\KWComTest.Greeter\\CLSID",
                           KEY_WRITE, key),
              regerr::Success);
    ASSERT_EQ(key.setString("", clsid), regerr::Success);
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER,
                           "Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32", KEY_WRITE,
                           key),
              regerr::Success);
    ASSERT_EQ(key.setString("", copy.string()), regerr::Success);

    {
        // The object is released at the end of the block, so the copy can be unloaded afterwards.
        const auto object = CreateObject("KWComTest.Greeter");
        EXPECT_EQ(Call(object, "Greet", {Variant("user")}).toString(), "Hello, user");
        EXPECT_EQ(LoadedServerLibraries(), std::vector<std::filesystem::path>{copy});
    }
    // Exactly the copy is unloaded, so it is no longer loaded when its file is removed next.
    EXPECT_EQ(CoFreeUnusedLibraries(), 1u);

    // The per-user server path now names a file that does not exist.
    std::filesystem::remove(copy);
    {
        const auto object = CreateObject("KWComTest.Greeter");
        EXPECT_EQ(Call(object, "Greet", {Variant("machine")}).toString(), "Hello, machine");
        EXPECT_EQ(LoadedServerLibraries(),
                  std::vector<std::filesystem::path>{kwtest::ComponentPath()});
    }

    // Without a machine-wide registration the stale per-user path is what is registered, and
    // creation fails on it instead of loading anything else.
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID"), regerr::Success);
    // Unloads the machine-wide component used above, so the next creation has to load from the
    // registry again.
    CoFreeUnusedLibraries();
    try {
        CreateObject("KWComTest.Greeter");
        ADD_FAILURE() << "created without a library";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), kCannotCreateObject);
        // The description names the missing per-user copy.
        EXPECT_NE(e.description().find(copy.string()), std::string::npos) << e.description();
    }
}

// A user who may not change the machine hive registers the component for himself, without error,
// creates its object through the classes root, and unregisters it again; the machine hive is never
// touched. The component is a copy in a folder everyone may read, as an installation puts it: the
// build tree may lie where that user cannot enter.
TEST(PerUserRegistration, AUserWhoMayNotChangeTheMachineHiveRegistersForHimself) {
    // A scratch registry of its own, whose folder holds the user hive, the machine hive and the
    // copied component.
    kwtest::ScratchRegistry scratch;
    const std::filesystem::path userDir = scratch.path() / "user";
    const std::filesystem::path machineDir = scratch.path() / "machine";
    const std::filesystem::path component =
        kwtest::CopyForEveryone(kwtest::ComponentPath(), scratch.path() / "lib");
    kwtest::GiveToUnprivilegedUser(userDir);
    std::filesystem::create_directories(machineDir);
    namespace p = std::filesystem;
    // Read and enter for everyone, write for nobody: mode 0555.
    const auto readOnly = p::perms::owner_read | p::perms::owner_exec | p::perms::group_read |
                          p::perms::group_exec | p::perms::others_read | p::perms::others_exec;
    // An ordinary user cannot create files in the machine hive's folder.
    p::permissions(machineDir, readOnly);
    // The scratch root is writable only by its owner, and readable and enterable by all.
    p::permissions(scratch.path(), readOnly | p::perms::owner_write);

    // Each check sets one bit when it fails, so the exit status names the failing ones.
    const int failed = kwtest::InChild([&] {
        ::setenv("KEELWISE_REGISTRY_DIR", userDir.c_str(), 1);
        ::setenv("KEELWISE_MACHINE_REGISTRY_DIR", machineDir.c_str(), 1);
        // The bits are 1 for registration, 2 for the per-user CLSID value, 4 for creating and
        // calling, 8 for unregistration and 16 for entries left behind. An exit status of 12 means
        // creation and unregistration both failed.
        int bits = 0;
        if (RegisterServerLibrary(component) != S_OK) bits |= 1;
        RegKey key;
        std::string text;
        if (RegOpenKey(HKEY_CURRENT_USER, "Software\\Classes\\KWComTest.Greeter\\CLSID", KEY_READ,
                       key) != regerr::Success ||
            key.queryString("", text) != regerr::Success || text != kwtest::kGreeterClsid) {
            bits |= 2;
        }
        try {
            const auto object = CreateObject("KWComTest.Greeter");
            if (Call(object, "Greet", {Variant("me")}).toString() != "Hello, me") bits |= 4;
        } catch (const AutomationError&) {
            bits |= 4;
        }
        // Unloads the component before it is unregistered.
        CoFreeUnusedLibraries();
        if (UnregisterServerLibrary(component) != S_OK) bits |= 8;
        // Both the merged classes root and the per-user CLSID key must be gone.
        if (RegOpenKey(HKEY_CLASSES_ROOT, "KWComTest.Greeter", KEY_READ, key) !=
                regerr::FileNotFound ||
            RegOpenKey(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\" +
                                              std::string(kwtest::kGreeterClsid),
                       KEY_READ, key) != regerr::FileNotFound) {
            bits |= 16;
        }
        return bits;
    });
    EXPECT_EQ(failed, 0);
    // No machine hive file was written, while the user hive was.
    EXPECT_FALSE(p::exists(machineDir / "machine.reg"));
    EXPECT_TRUE(p::exists(userDir / "user.reg"));
}

// Registering a library without entry points gives CO_E_ERRORINDLL. Unregistering a missing file
// gives HRESULT_MOD_NOT_FOUND and leaves a last-error message naming the path. Statuses are
// compared as hex text so that a mismatch prints readably.
TEST_F(CreateObjectTest, RegistrationEntryPointsNeedALibraryThatHasThem) {
    EXPECT_EQ(HResultHex(RegisterServerLibrary(KWTEST_LIBRARY_WITHOUT_ENTRY_POINTS)),
              HResultHex(CO_E_ERRORINDLL));
    EXPECT_EQ(HResultHex(UnregisterServerLibrary("/nonexistent/lib.so")),
              HResultHex(HRESULT_MOD_NOT_FOUND));
    EXPECT_NE(ComLastErrorMessage().find("/nonexistent/lib.so"), std::string::npos);
}

}  // namespace
