// A small component library for the tests: a greeter class with a method and two properties, a
// class whose construction fails and one whose factory gives nothing, described for registration
// with a type library of two dispatch interfaces.
#include <string>

#include "com/test_component_ids.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/error.h"
#include "platform/com/hresult.h"
#include "platform/com/server.h"

namespace {

// Each registered lambda captures this, so the getters, setter and Greet all share greeting_ and
// count_ and stay valid only while the object lives. With the default greeting, Greet("Ann")
// returns "Hello, Ann" and raises Count from 0 to 1.
class Greeter : public kw::DispatchObject {
  public:
    Greeter() {
        RegisterMethod("Greet", [this](std::vector<kw::Variant>& args) {
            // The call is counted only after this argument-count check, with one as both bounds.
            kw::RequireArgumentCount(args, 1, 1);
            ++count_;
            return kw::Variant(greeting_ + ", " + args[0].toString());
        });
        // Greeting has a getter and a setter, so it matches the Property kind in the type library
        // description below.
        RegisterProperty(
            "Greeting", [this] { return kw::Variant(greeting_); },
            [this](const kw::Variant& v) { greeting_ = v.toString(); });
        // Only a getter is given here, which matches the ReadOnlyProperty kind declared for Count
        // in DescribeServer.
        RegisterProperty("Count", [this] { return kw::Variant(count_); });
    }
    std::string ClassName() const override { return "Greeter"; }

  private:
    std::string greeting_ = "Hello";
    std::int32_t count_ = 0;
};

// The parse result is used directly, so every text passed here is expected to be a valid
// identifier text.
kw::Guid Id(std::string_view text) {
    return *kw::Guid::Parse(text);
}

kw::ServerInfo DescribeServer() {
    kw::ServerInfo info;
    info.typeLib.libId = Id(kwtest::kLibId);
    info.typeLib.name = "KWComTest";
    info.typeLib.helpString = "KW Component Test 2";
    info.typeLib.helpFile = "ComTest";
    info.typeLib.majorVersion = 2;
    info.typeLib.minorVersion = 1;
    // The member names must match those registered in Greeter's constructor, because the type
    // library and the dispatch object describe the same calls.
    info.typeLib.interfaces = {
        {Id(kwtest::kGreeterIid),
         "_Greeter",
         {{"Greet", 0x60030000, kw::MemberKind::Method},
          {"Greeting", 0x68030001, kw::MemberKind::Property},
          {"Count", 0x68030002, kw::MemberKind::ReadOnlyProperty}}},
        {Id(kwtest::kGreeterEventsIid), "__Greeter", {{"Greeted", 1, kw::MemberKind::Event}}},
    };

    kw::ClassInfo greeter;
    greeter.clsId = Id(kwtest::kGreeterClsid);
    greeter.progId = std::string(kwtest::kGreeterProgId);
    // Each creation makes a separate Greeter, so greeting and count start fresh for every object.
    greeter.create = [] { return std::make_shared<Greeter>(); };

    kw::ClassInfo broken;
    broken.clsId = Id(kwtest::kBrokenClsid);
    broken.progId = std::string(kwtest::kBrokenProgId);
    broken.description = "A class that cannot be made";
    // The explicit return type is needed because the body only raises and never returns a value.
    broken.create = []() -> std::shared_ptr<kw::Dispatch> {
        kw::Raise(kw::E_ACCESSDENIED, "KWComTest.Broken", "the broken class refuses to be made");
    };

    kw::ClassInfo empty;
    empty.clsId = Id(kwtest::kEmptyClsid);
    empty.progId = std::string(kwtest::kEmptyProgId);
    empty.version = 3;
    empty.threadingModel = "Both";
    // An empty pointer is returned rather than an error being raised.
    empty.create = [] { return std::shared_ptr<kw::Dispatch>(); };

    info.classes = {greeter, broken, empty};
    return info;
}

}  // namespace

KW_COM_SERVER(DescribeServer);
