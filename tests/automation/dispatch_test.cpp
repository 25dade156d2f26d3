/*
 * Tests calling an object's members by name through CallByName. HostForm registers a method, a
 * lambda, a read-write property and a read-only one on DispatchObject. CallByName finds them
 * without regard to case and passes the argument vector so that a method can write into it;
 * CallKind::PropertyPut reaches a setter. The second test checks the error numbers for missing
 * members, wrong argument counts and values that are not objects.
 */
#include "platform/automation/dispatch.h"

#include <gtest/gtest.h>

#include "automation/error_of.h"
#include "platform/automation/error.h"

namespace kw {
namespace {

using test::ErrorOf;

// A host form as the options component calls it back.
class HostForm : public DispatchObject {
  public:
    HostForm() {
        // A member function bound by pointer; what it writes into its arguments reaches the
        // caller's vector.
        RegisterMethod("SyncOpts_PropertyFormClosed", &HostForm::Closed);
        RegisterMethod("Add", [](std::vector<Variant>& args) {
            // Exactly two arguments are required, so Add called with one fails with
            // WrongArgumentCount.
            RequireArgumentCount(args, 2, 2);
            return Variant(args[0].toLong() + args[1].toLong());
        });
        RegisterProperty(
            "Caption", [this] { return Variant(caption); },
            [this](const Variant& v) { caption = v.toString(); });
        // Getter only, so a put on this name is reported as a missing member.
        RegisterProperty("ReadOnly", [] { return Variant(1); });
    }
    std::string ClassName() const override { return "FHost"; }

    Variant Closed(std::vector<Variant>& args) {
        RequireArgumentCount(args, 2, 2);
        changed = args[0].toBool();
        options = args[1];
        args[0] = Variant(false);  // written back to the caller
        return Variant();
    }

    bool changed = false;
    Variant options;
    std::string caption = "Host";
};

TEST(Dispatch, CallsMembersByNameWithoutRegardToCase) {
    auto form = std::make_shared<HostForm>();
    const Variant object(form);

    // An array with bounds 0 to 28 is stored as the options and read back by its upper bound.
    std::vector<Variant> args{Variant(true), Variant(VariantArray(0, 28))};
    EXPECT_TRUE(CallByName(object, "syncopts_propertyformclosed", args).isEmpty());
    EXPECT_TRUE(form->changed);
    EXPECT_EQ(form->options.array().ubound(), 28);
    EXPECT_FALSE(args[0].toBool());  // by-reference argument written back

    // The text "40" converts to 40, so the sum is 42.
    std::vector<Variant> sum{Variant(2), Variant("40")};
    EXPECT_EQ(CallByName(object, "ADD", sum).toLong(), 42);

    std::vector<Variant> none;
    EXPECT_EQ(CallByName(object, "caption", none).toString(), "Host");
    std::vector<Variant> value{Variant("Options")};
    CallByName(object, "Caption", value, CallKind::PropertyPut);
    EXPECT_EQ(form->caption, "Options");
    EXPECT_TRUE(form->HasMember("CAPTION"));
    EXPECT_FALSE(form->HasMember("Captions"));
    EXPECT_EQ(form->ClassName(), "FHost");
}

TEST(Dispatch, MissingMembersWrongCountsAndNonObjects) {
    auto form = std::make_shared<HostForm>();
    const Variant object(form);
    std::vector<Variant> none;
    std::vector<Variant> one{Variant(1)};
    EXPECT_EQ(ErrorOf([&] { CallByName(object, "Missing", none); }), err::MemberNotFound);
    EXPECT_EQ(ErrorOf([&] { CallByName(object, "Add", one); }), err::WrongArgumentCount);
    // A property get takes no arguments, so one argument is a wrong count.
    EXPECT_EQ(ErrorOf([&] { CallByName(object, "Caption", one); }), err::WrongArgumentCount);
    EXPECT_EQ(ErrorOf([&] { CallByName(object, "ReadOnly", one, CallKind::PropertyPut); }),
              err::MemberNotFound);
    // A plain number is not an object.
    EXPECT_EQ(ErrorOf([&] { CallByName(Variant(5), "Add", none); }), err::ObjectRequired);
    EXPECT_EQ(ErrorOf([&] { CallByName(Variant(std::shared_ptr<Dispatch>()), "Add", none); }), 91);
}

}  // namespace
}  // namespace kw
