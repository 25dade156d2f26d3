// The server side of the component layer, through the test component's exported entry points:
// what registration writes, what unregistration removes (and leaves), the class factory's
// statuses, the object and lock counts behind DllCanUnloadNow, and descriptions that are refused.
#include "platform/com/server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "com/com_fixture.h"
#include "platform/automation/error.h"

using namespace kw;
using kwtest::ClassesView;

namespace {

// The test component loaded directly, as a registration tool or a host loads it.
class Component {
  public:
    // RTLD_NOW resolves every symbol at once, and RTLD_LOCAL keeps the component's symbols out of
    // the global namespace. A failed open is recorded with dlerror's text and leaves handle_ null.
    Component() : handle_(::dlopen(kwtest::ComponentPath().c_str(), RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(handle_, nullptr) << ::dlerror();
    }
    // Not copyable, so the handle is closed only once.
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    // dlclose drops only this handle's reference to the library.
    ~Component() {
        if (handle_) ::dlclose(handle_);
    }
    // Looks up an exported entry point and casts it to its typed signature. A missing export
    // records a test failure and yields a null pointer.
    template <class Fn>
    Fn entry(const char* name) const {
        void* address = ::dlsym(handle_, name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<Fn>(address);
    }
    // Each call looks up its export again rather than keeping the address.
    HRESULT Register() const { return entry<DllRegisterServerFn>(kDllRegisterServer)(); }
    HRESULT Unregister() const { return entry<DllUnregisterServerFn>(kDllUnregisterServer)(); }
    HRESULT CanUnloadNow() const { return entry<DllCanUnloadNowFn>(kDllCanUnloadNow)(); }
    // clsid must be braced registry text, since the parse result is dereferenced as it comes. out
    // may be null, which is how E_POINTER is reached.
    HRESULT GetClassObject(std::string_view clsid, const Guid& iid,
                           std::shared_ptr<ClassFactory>* out) const {
        return entry<DllGetClassObjectFn>(kDllGetClassObject)(*Guid::Parse(clsid), iid, out);
    }

  private:
    void* handle_;
};

// What registering the test component must write, written out from its description by hand.
ClassesView ExpectedRegistration() {
    // The expected server value is the component's full path, the same one the component is loaded
    // from.
    const std::string library = kwtest::ComponentPath().string();
    const std::string libId(kwtest::kLibId);
    // ClassesView maps key paths to their values. v[key] alone records a key that exists with no
    // values, as the CLSID, Interface and TypeLib parents do.
    ClassesView v;
    struct Class {
        std::string_view progId;
        std::string_view clsid;
        int version;
        std::string description;
        std::string threading;
    };
    // Empty differs from the other two classes in version (3) and threading model (Both).
    const Class classes[] = {
        {kwtest::kGreeterProgId, kwtest::kGreeterClsid, 1, "KWComTest.Greeter", "Apartment"},
        {kwtest::kBrokenProgId, kwtest::kBrokenClsid, 1, "A class that cannot be made",
         "Apartment"},
        {kwtest::kEmptyProgId, kwtest::kEmptyClsid, 3, "KWComTest.Empty", "Both"},
    };
    v["CLSID"];
    // Each class gets its version-independent ProgID with CLSID and CurVer, its versioned ProgID
    // with CLSID, and a class key with the server, threading model, both ProgIDs and the type
    // library. versioned joins the ProgID, a dot and the version, so version 3 ends in .3.
    for (const auto& c : classes) {
        const std::string progId(c.progId);
        const std::string versioned = progId + "." + std::to_string(c.version);
        const std::string clsid(c.clsid);
        v[progId] = {{"", c.description}};
        v[progId + "\\CLSID"] = {{"", clsid}};
        v[progId + "\\CurVer"] = {{"", versioned}};
        v[versioned] = {{"", c.description}};
        v[versioned + "\\CLSID"] = {{"", clsid}};
        const std::string key = "CLSID\\" + clsid;
        v[key] = {{"", c.description}};
        v[key + "\\InprocServer32"] = {{"", library}, {"ThreadingModel", c.threading}};
        v[key + "\\ProgID"] = {{"", versioned}};
        v[key + "\\VersionIndependentProgID"] = {{"", progId}};
        v[key + "\\TypeLib"] = {{"", libId}};
    }
    // Each interface gets its name, its type library at version 2.1, and a Members key whose
    // values pair a dispatch id in hexadecimal with the member's kind.
    v["Interface"];
    const std::string greeter = "Interface\\" + std::string(kwtest::kGreeterIid);
    v[greeter] = {{"", "_Greeter"}};
    v[greeter + "\\TypeLib"] = {{"", libId}, {"Version", "2.1"}};
    v[greeter + "\\Members"] = {{"Greet", "0x60030000 method"},
                                {"Greeting", "0x68030001 property"},
                                {"Count", "0x68030002 read-only property"}};
    const std::string events = "Interface\\" + std::string(kwtest::kGreeterEventsIid);
    v[events] = {{"", "__Greeter"}};
    v[events + "\\TypeLib"] = {{"", libId}, {"Version", "2.1"}};
    v[events + "\\Members"] = {{"Greeted", "0x00000001 event"}};
    // The type library's version key carries the help string as its default value, plus its name
    // and help file. HELPDIR is the component's folder.
    v["TypeLib"];
    v["TypeLib\\" + libId];
    v["TypeLib\\" + libId + "\\2.1"] = {
        {"", "KW Component Test 2"}, {"Name", "KWComTest"}, {"HelpFile", "ComTest"}};
    v["TypeLib\\" + libId + "\\2.1\\HELPDIR"] = {
        {"", kwtest::ComponentPath().parent_path().string()}};
    return v;
}

// Other software's registrations, to sit beside the test component's.
void RegisterSomethingElse() {
    // Keys in each of the top-level areas that registration uses, none of them the component's
    // own.
    kwtest::SetClassesValue("CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", "",
                            "/opt/other/libother.so");
    kwtest::SetClassesValue("Interface\\{11111111-2222-3333-4444-555555555556}", "", "IOther");
    kwtest::SetClassesValue("TypeLib\\{11111111-2222-3333-4444-555555555557}\\1.0", "", "Other");
    kwtest::SetClassesValue("Other.Thing", "", "Other.Thing");
}

using ComServerTest = kwtest::ComTest;

// After the block the component is closed. The whole classes root must equal the expected view,
// with no extra key or value.
TEST_F(ComServerTest, RegistrationWritesExactlyTheDescribedEntries) {
    {
        Component component;
        ASSERT_EQ(component.Register(), S_OK) << ComLastErrorMessage();
    }
    EXPECT_EQ(kwtest::ReadClasses(), ExpectedRegistration());
}

// Registering over a changed registration must restore the exact set: the stale Farewell member
// value is removed and the server path is rewritten.
TEST_F(ComServerTest, RegisteringAgainRestoresTheEntriesAndDropsStaleMembers) {
    RegisterComponent();
    const std::string greeter = "Interface\\" + std::string(kwtest::kGreeterIid);
    kwtest::SetClassesValue(greeter + "\\Members", "Farewell", "0x60030009 method");
    kwtest::SetClassesValue("CLSID\\" + std::string(kwtest::kGreeterClsid) + "\\InprocServer32", "",
                            "/somewhere/else.so");
    RegisterComponent();
    EXPECT_EQ(kwtest::ReadClasses(), ExpectedRegistration());
}

// Besides the same classes view, the machine hive file must be byte for byte as before, and a
// second unregistration is a successful no-op.
TEST_F(ComServerTest, RegisterThenUnregisterGivesBackTheRegistryAsItWas) {
    RegisterSomethingElse();
    const ClassesView before = kwtest::ReadClasses();
    const std::string hiveBefore = kwtest::ReadFile(registry_.machineHive());
    Component component;
    ASSERT_EQ(component.Register(), S_OK) << ComLastErrorMessage();
    ASSERT_NE(kwtest::ReadClasses(), before);
    ASSERT_EQ(component.Unregister(), S_OK) << ComLastErrorMessage();
    EXPECT_EQ(kwtest::ReadClasses(), before);
    EXPECT_EQ(kwtest::ReadFile(registry_.machineHive()), hiveBefore);
    // Nothing registered: unregistering again changes nothing and succeeds.
    ASSERT_EQ(component.Unregister(), S_OK) << ComLastErrorMessage();
    EXPECT_EQ(kwtest::ReadClasses(), before);
}

// Unregistering removes only the values registration writes, and the keys left empty by that. Keys
// still holding others' values or subkeys stay: the class key keeps AppId but loses its default,
// and KWComTest.Greeter stays, empty, because Shell lies below it. The top-level CLSID, Interface
// and TypeLib keys remain even when empty.
TEST_F(ComServerTest, UnregisteringLeavesWhatOthersAddedBesideAndBelowItsEntries) {
    RegisterComponent();
    const std::string clsKey = "CLSID\\" + std::string(kwtest::kGreeterClsid);
    const std::string libKey = "TypeLib\\" + std::string(kwtest::kLibId);
    // As the product's registry repair and other installers would add them.
    kwtest::SetClassesValue(clsKey, "AppId", std::string(kwtest::kGreeterClsid));
    kwtest::SetClassesValue("KWComTest.Greeter\\Shell\\Open", "Command", "greet");
    kwtest::SetClassesValue(libKey + "\\1.0", "", "An older version");
    kwtest::SetClassesValue(clsKey + "\\InprocServer32", "Note", "kept by someone");

    Component component;
    ASSERT_EQ(component.Unregister(), S_OK) << ComLastErrorMessage();
    const ClassesView expected = {
        {"CLSID", {}},
        {clsKey, {{"AppId", std::string(kwtest::kGreeterClsid)}}},
        {clsKey + "\\InprocServer32", {{"Note", "kept by someone"}}},
        {"Interface", {}},
        {"KWComTest.Greeter", {}},
        {"KWComTest.Greeter\\Shell", {}},
        {"KWComTest.Greeter\\Shell\\Open", {{"Command", "greet"}}},
        {"TypeLib", {}},
        {libKey, {}},
        {libKey + "\\1.0", {{"", "An older version"}}},
    };
    EXPECT_EQ(kwtest::ReadClasses(), expected);
}

// The status DllGetClassObject returns for each pair of class and interface, and what becomes of
// the out place.
TEST_F(ComServerTest, FactoryStatusesForClassAndInterface) {
    Component component;
    struct Case {
        const char* what;
        std::string_view clsid;
        Guid iid;
        bool withOut;
        HRESULT expected;
    };
    // IClassFactory and IUnknown both give the factory, and IDispatch gives E_NOINTERFACE. A class
    // the library lacks gives CLASS_E_CLASSNOTAVAILABLE, even when it is the library's own type
    // library id. A null out place gives E_POINTER.
    const Case cases[] = {
        {"class factory", kwtest::kGreeterClsid, IID_IClassFactory, true, S_OK},
        {"unknown interface", kwtest::kGreeterClsid, IID_IUnknown, true, S_OK},
        {"other class of the library", kwtest::kEmptyClsid, IID_IClassFactory, true, S_OK},
        {"dispatch instead of factory", kwtest::kGreeterClsid, IID_IDispatch, true, E_NOINTERFACE},
        {"class of another library", "{11111111-2222-3333-4444-555555555555}", IID_IClassFactory,
         true, CLASS_E_CLASSNOTAVAILABLE},
        {"the library's type library id", kwtest::kLibId, IID_IClassFactory, true,
         CLASS_E_CLASSNOTAVAILABLE},
        {"no place for the factory", kwtest::kGreeterClsid, IID_IClassFactory, false, E_POINTER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A factory already in the out place must not survive a failing call.
        std::shared_ptr<ClassFactory> out;
        // The out place is first filled with the Broken factory, so the check below shows that a
        // failing call empties it.
        ASSERT_EQ(component.GetClassObject(kwtest::kBrokenClsid, IID_IClassFactory, &out), S_OK);
        const HRESULT hr = component.GetClassObject(c.clsid, c.iid, c.withOut ? &out : nullptr);
        EXPECT_EQ(HResultHex(hr), HResultHex(c.expected)) << ComLastErrorMessage();
        if (c.withOut) {
            // A factory is present exactly when the call succeeded.
            EXPECT_EQ(out != nullptr, hr == S_OK);
        }
        // Every failure leaves a last-error message.
        if (Failed(hr)) {
            EXPECT_FALSE(ComLastErrorMessage().empty());
        }
    }
    // Each iteration's out was destroyed with it, so no factory remains and the library may
    // unload.
    EXPECT_EQ(component.CanUnloadNow(), S_OK);
}

// CanUnloadNow says S_OK only when no object, no factory and no lock remain. Objects and locks are
// counted per library, not per factory.
TEST_F(ComServerTest, CanUnloadOnlyWhenNoObjectNoFactoryAndNoLockRemain) {
    Component component;
    EXPECT_EQ(component.CanUnloadNow(), S_OK);

    std::shared_ptr<ClassFactory> factory;
    ASSERT_EQ(component.GetClassObject(kwtest::kGreeterClsid, IID_IClassFactory, &factory), S_OK);
    EXPECT_EQ(component.CanUnloadNow(), S_FALSE) << "a factory is held";

    auto first = factory->CreateInstance();
    auto second = factory->CreateInstance();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    factory.reset();
    // The factory is gone, but the two objects keep the count up.
    EXPECT_EQ(component.CanUnloadNow(), S_FALSE) << "two objects are alive";

    // copy shares the first object, so after both originals are released one object still remains.
    auto copy = first;
    first.reset();
    second.reset();
    EXPECT_EQ(component.CanUnloadNow(), S_FALSE) << "a copy of the first object is alive";
    copy.reset();
    EXPECT_EQ(component.CanUnloadNow(), S_OK);

    // A lock keeps the library without any object or factory.
    ASSERT_EQ(component.GetClassObject(kwtest::kGreeterClsid, IID_IClassFactory, &factory), S_OK);
    // Two locks stay counted after their factory is released. They are then released through
    // another class's factory, so locks belong to the library.
    EXPECT_EQ(factory->LockServer(true), S_OK);
    EXPECT_EQ(factory->LockServer(true), S_OK);
    factory.reset();
    EXPECT_EQ(component.CanUnloadNow(), S_FALSE) << "two locks are held";
    ASSERT_EQ(component.GetClassObject(kwtest::kBrokenClsid, IID_IClassFactory, &factory), S_OK);
    EXPECT_EQ(factory->LockServer(false), S_OK);
    EXPECT_EQ(factory->LockServer(false), S_OK);
    // A third unlock is refused with E_UNEXPECTED, and CanUnloadNow still gives S_OK after it.
    EXPECT_EQ(factory->LockServer(false), E_UNEXPECTED) << "more unlocks than locks";
    factory.reset();
    EXPECT_EQ(component.CanUnloadNow(), S_OK);

    // A factory whose class fails to make its object leaves nothing counted.
    ASSERT_EQ(component.GetClassObject(kwtest::kBrokenClsid, IID_IClassFactory, &factory), S_OK);
    // Broken's factory throws and Empty's returns null; neither leaves an object counted.
    EXPECT_THROW(factory->CreateInstance(), AutomationError);
    ASSERT_EQ(component.GetClassObject(kwtest::kEmptyClsid, IID_IClassFactory, &factory), S_OK);
    EXPECT_EQ(factory->CreateInstance(), nullptr);
    factory.reset();
    EXPECT_EQ(component.CanUnloadNow(), S_OK);
}

// A folder where the machine hive file should be makes the registry unreadable and unwritable.
// Register returns SELFREG_E_CLASS, Unregister fails, and both leave a message.
TEST_F(ComServerTest, ARegistryThatCannotBeWrittenIsReportedNotIgnored) {
    // The machine hive's place is taken by a folder: nothing can be read or written there.
    std::filesystem::create_directory(registry_.machineHive());
    Component component;
    EXPECT_EQ(HResultHex(component.Register()), HResultHex(SELFREG_E_CLASS));
    EXPECT_FALSE(ComLastErrorMessage().empty());
    EXPECT_TRUE(Failed(component.Unregister()));
    EXPECT_FALSE(ComLastErrorMessage().empty());
}

// A valid description, changed one way at a time into one that must be refused.
ServerInfo ValidDescription() {
    // A minimal valid description: one type library holding one interface with a method and a
    // property, and one class.
    ServerInfo info;
    info.typeLib.libId = *Guid::Parse("{00000000-0000-0000-0000-0000000000A1}");
    info.typeLib.name = "Lib";
    info.typeLib.helpString = "Help";
    info.typeLib.interfaces = {
        {*Guid::Parse("{00000000-0000-0000-0000-0000000000A2}"),
         "_Thing",
         {{"Run", 1, MemberKind::Method}, {"Size", 2, MemberKind::Property}}}};
    ClassInfo cls;
    cls.clsId = *Guid::Parse("{00000000-0000-0000-0000-0000000000A3}");
    cls.progId = "Lib.Thing";
    // create returns an empty pointer. Only registration is tested here, but a missing create
    // function is refused.
    cls.create = [] { return std::shared_ptr<Dispatch>(); };
    info.classes = {cls};
    return info;
}

// CheckServerInfo returns an empty string for a valid description and a reason otherwise.
// RegisterServer refuses the same descriptions with E_INVALIDARG before writing anything.
TEST_F(ComServerTest, DescriptionsTheRegistryCannotHoldSafelyAreRefusedBeforeWriting) {
    ASSERT_EQ(CheckServerInfo(ValidDescription()), "");
    struct Case {
        const char* what;
        std::function<void(ServerInfo&)> change;
    };
    // 38 characters plus the two of the versioned suffix make 40, over the limit of 39.
    const Case cases[] = {
        {"backslash in the ProgID", [](ServerInfo& i) { i.classes[0].progId = "CLSID\\Lib"; }},
        {"ProgID starting with a digit", [](ServerInfo& i) { i.classes[0].progId = "1Lib.T"; }},
        {"space in the ProgID", [](ServerInfo& i) { i.classes[0].progId = "Lib.A Thing"; }},
        {"ProgID ending with a dot", [](ServerInfo& i) { i.classes[0].progId = "Lib.Thing."; }},
        {"empty ProgID", [](ServerInfo& i) { i.classes[0].progId.clear(); }},
        {"versioned ProgID over 39 characters",
         [](ServerInfo& i) { i.classes[0].progId = std::string(38, 'P'); }},
        {"version 0", [](ServerInfo& i) { i.classes[0].version = 0; }},
        {"two classes, one ProgID in other case",
         [](ServerInfo& i) {
             ClassInfo twin = i.classes[0];
             // The twin's class id differs, so the ProgID is the only clash.
             twin.clsId.data1 = 0xB1;
             twin.progId = "LIB.THING";
             i.classes.push_back(twin);
         }},
        {"ProgID equal to another's versioned one",
         [](ServerInfo& i) {
             // Again a distinct class id; only the ProgID collides with the first class's
             // versioned one.
             ClassInfo twin = i.classes[0];
             twin.clsId.data1 = 0xB1;
             twin.progId = "Lib.Thing.1";
             i.classes.push_back(twin);
         }},
        {"no class id", [](ServerInfo& i) { i.classes[0].clsId = Guid{}; }},
        {"class id equal to the library id",
         [](ServerInfo& i) { i.classes[0].clsId = i.typeLib.libId; }},
        {"no way to create", [](ServerInfo& i) { i.classes[0].create = nullptr; }},
        {"line break in the description",
         [](ServerInfo& i) { i.classes[0].description = "two\nlines"; }},
        {"no library id", [](ServerInfo& i) { i.typeLib.libId = Guid{}; }},
        {"library name with a backslash", [](ServerInfo& i) { i.typeLib.name = "Lib\\X"; }},
        {"control character in the help string",
         [](ServerInfo& i) { i.typeLib.helpString = "Help\x01"; }},
        {"interface name with a backslash",
         [](ServerInfo& i) { i.typeLib.interfaces[0].name = "_Thing\\Members"; }},
        {"interface id used twice",
         [](ServerInfo& i) { i.typeLib.interfaces.push_back(i.typeLib.interfaces[0]); }},
        {"dispatch id used twice",
         [](ServerInfo& i) { i.typeLib.interfaces[0].members[1].dispId = 1; }},
        {"member named twice in other case",
         [](ServerInfo& i) { i.typeLib.interfaces[0].members[1].name = "RUN"; }},
        {"empty member name", [](ServerInfo& i) { i.typeLib.interfaces[0].members[0].name = ""; }},
        {"member name with a quote",
         [](ServerInfo& i) { i.typeLib.interfaces[0].members[0].name = "Run\""; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh valid description and changes one thing.
        ServerInfo info = ValidDescription();
        c.change(info);
        EXPECT_NE(CheckServerInfo(info), "");
        // The server is given an absolute library path, so only the description can be refused,
        // and the classes root must stay empty.
        ComServer server(info, "/opt/lib/libthing.so");
        EXPECT_EQ(HResultHex(server.RegisterServer()), HResultHex(E_INVALIDARG));
        EXPECT_TRUE(kwtest::ReadClasses().empty());
    }
    // A server that does not know its own file registers nothing either.
    ComServer nowhere(ValidDescription(), {});
    EXPECT_TRUE(Failed(nowhere.RegisterServer()));
    EXPECT_TRUE(kwtest::ReadClasses().empty());
}

}  // namespace
