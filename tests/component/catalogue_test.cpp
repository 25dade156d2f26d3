// The option catalogue's accessors and defaults: the control items' defaults fill a record with
// the values of a fresh installation, every accessor reaches its own field with the field's
// conversion rules, and copies of a record keep exactly the counted list entries.
#include <gtest/gtest.h>

#include <functional>

#include "component/option_catalogue.h"
#include "component/option_record.h"
#include "component/option_samples.h"
#include "platform/automation/error.h"

namespace kor {
namespace {

// Wraps a 32-bit integer as a variant, so the set calls below receive numeric input of one fixed
// type.
kw::Variant L(std::int32_t v) {
    return kw::Variant(v);
}

// Returns the number of an AutomationError raised by f, or 0 if f returns normally; any other
// exception passes through to the test.
int ErrorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const kw::AutomationError& e) {
        return e.number();
    }
    return 0;
}

TEST(OptionCatalogue, TheItemDefaultsGiveTheSettingsOfAFreshInstallation) {
    OptionRecord record;
    // The extra 0x1 bit shows whether applying the AlertOnMissed default leaves bits outside
    // kAlertOnMissed untouched.
    record.Flags = kAlertOnMissed | 0x1;  // AlertOnMissed must clear its own bit only
    for (const ControlItem& item : ControlItems()) {
        SCOPED_TRACE(std::string(item.itemName));
        // value() is called unchecked, so the test relies on every control item carrying a
        // default.
        item.field.set(record, item.defaultValue.value());
    }
    // Every item at its default; the start-up facts and the lists are not control items.
    OptionRecord expected = testing::FreshInstallationOptions();
    // Only the pre-set 0x1 bit may survive; a default that rewrote the whole of Flags would make
    // this comparison fail.
    expected.Flags = 0x1;
    EXPECT_EQ(record, expected);
}

TEST(OptionCatalogue, TheDefaultsTypeChoosesTheColumnOfEachItem) {
    // The default's type decides which column of KOR_Control is read: 16-bit, 32-bit and Boolean
    // from IntegerValue, text from StringValue.
    struct Case {
        const char* item;
        kw::VarType type;
    };
    // The cases follow the order of ControlItems, because the loop compares by index and so also
    // checks the reading order.
    const Case cases[] = {
        {"MaxJobs", kw::VarType::Long},
        {"RunMissedJobs", kw::VarType::Integer},
        {"RunMissedJobsMax", kw::VarType::Integer},
        {"HoldJobs", kw::VarType::Boolean},
        {"JobLogLevel", kw::VarType::Long},
        {"NTLogLevel", kw::VarType::Long},
        {"PurgeLogInterval", kw::VarType::Integer},
        {"1HrDifferential", kw::VarType::Boolean},
        {"AlertName", kw::VarType::String},
        {"AlertThreshold", kw::VarType::Long},
        {"FileSyncTrace", kw::VarType::Integer},
        {"SchedTrace", kw::VarType::Integer},
        {"AlertOnMissed", kw::VarType::Boolean},
        {"DefaultPriorityId", kw::VarType::Integer},
    };
    // The size check runs first so the indexed loop cannot read past either list.
    ASSERT_EQ(ControlItems().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].item);
        EXPECT_EQ(ControlItems()[i].itemName, cases[i].item) << "reading order";
        EXPECT_EQ(ControlItems()[i].defaultValue.value().type(), cases[i].type);
    }
}

TEST(OptionCatalogue, FieldsConvertToTheirOwnTypeAndAFailedConversionChangesNothing) {
    OptionRecord record;
    const OptionField* threshold = FindOptionField("AlertThreshold");
    const OptionField* name = FindOptionField("AlertName");
    const OptionField* hold = FindOptionField("HoldJobs");
    const OptionField* missed = FindOptionField("AlertOnMissed");
    ASSERT_TRUE(threshold && name && hold && missed);

    threshold->set(record, L(90));
    EXPECT_EQ(record.AlertThreshold, 90);
    // 40000 is refused with Overflow, and the earlier 90 must still be there afterwards.
    EXPECT_EQ(ErrorNumberOf([&] { threshold->set(record, L(40000)); }), kw::err::Overflow);
    EXPECT_EQ(record.AlertThreshold, 90);

    name->set(record, kw::Variant("Disk full"));
    // Null cannot become text, so a TypeMismatch is raised and the earlier name stays.
    EXPECT_EQ(ErrorNumberOf([&] { name->set(record, kw::Variant::Null()); }),
              kw::err::TypeMismatch);
    EXPECT_EQ(record.AlertName, "Disk full");

    // Boolean fields store true as -1, and reading them back yields a Boolean variant.
    hold->set(record, L(5));  // any non-zero number is true
    EXPECT_EQ(record.HoldJobs, -1);
    EXPECT_EQ(hold->get(record).type(), kw::VarType::Boolean);

    // Setting true turns 0x101 into 0x111 and setting false restores 0x101, so the flag touches
    // one bit and leaves 0x100 and 0x1 alone.
    record.Flags = 0x101;
    missed->set(record, kw::Variant(true));
    EXPECT_EQ(record.Flags, 0x111);
    EXPECT_TRUE(missed->get(record).toBool());
    missed->set(record, kw::Variant(false));
    EXPECT_EQ(record.Flags, 0x101);
    EXPECT_FALSE(missed->get(record).toBool());
}

TEST(OptionCatalogue, EveryOptionFieldReachesItsOwnMember) {
    OptionRecord record;
    std::int32_t n = 1;
    // n starts at 1 and is pre-incremented, so the numeric fields receive 2, 3, … in table order;
    // text fields receive their own names; every other field receives 1, which gives -1 for
    // Booleans and sets kAlertOnMissed in Flags.
    for (const OptionField& field : OptionFields()) {
        switch (field.type) {
            case FieldType::String:
                field.set(record, kw::Variant(std::string(field.name)));
                break;
            case FieldType::Long:
            case FieldType::Integer:
                field.set(record, L(++n));
                break;
            default:
                field.set(record, L(1));
                break;
        }
    }
    OptionRecord expected;
    // These values mirror the order of OptionFields: MaxJobs is the first numeric field and gets
    // 2, and SchedTrace is the tenth and gets 11.
    expected.MaxJobs = 2;
    expected.RunMissedJobs = 3;
    expected.RunMissedJobsMax = 4;
    expected.JobLogLevel = 5;
    expected.NTLogLevel = 6;
    expected.PurgeLogInterval = 7;
    expected.OneHrDifferential = -1;
    expected.HoldJobs = -1;
    expected.AlertName = "AlertName";
    expected.AlertThreshold = 8;
    expected.Flags = kAlertOnMissed;
    expected.DefaultPriorityId = 9;
    expected.FileSyncTrace = 10;
    expected.SchedTrace = 11;
    EXPECT_EQ(record, expected);
    // Lookup must return the table entry itself, so comparing addresses also catches a name that
    // resolves to a different entry.
    for (const OptionField& field : OptionFields()) {
        EXPECT_EQ(FindOptionField(field.name), &field);
    }
}

TEST(OptionCatalogue, EveryColumnFillsTheFieldOfItsName) {
    PriorityDefinition priority;
    std::int32_t n = 0;
    // n counts every column, text ones included, so a column's value is its position: the 4th
    // column, a date, gets 4/100 = 0.04, and the 15th gets 0.15.
    for (const PriorityColumn& column : PriorityColumns()) {
        ++n;
        if (column.type == FieldType::String) {
            column.set(priority, kw::Variant(std::string(column.name)));
        } else if (column.type == FieldType::Date) {
            column.set(priority, kw::Variant(kw::Date{n / 100.0}));
        } else {
            column.set(priority, L(n));
        }
    }
    // The -1 in sixth place shows that column is Boolean and stores true as -1 from the value 6.
    PriorityDefinition expected{1,
                                "PriorityName",
                                3,
                                kw::Date{0.04},
                                5,
                                -1,
                                7,
                                8,
                                9,
                                10,
                                11,
                                12,
                                13,
                                14,
                                kw::Date{0.15},
                                "LastAlterUser",
                                17};
    EXPECT_EQ(priority, expected);

    FtpProfile profile;
    n = 0;
    // Text columns take their names and the rest take their position, so the 7th column, a
    // Boolean, ends up as -1.
    for (const FtpProfileColumn& column : FtpProfileColumns()) {
        ++n;
        column.set(profile,
                   column.type == FieldType::String ? kw::Variant(std::string(column.name)) : L(n));
    }
    const FtpProfile expectedProfile{1,
                                     "ProfileName",
                                     3,
                                     "ProxyName",
                                     5,
                                     6,
                                     -1,
                                     "UserIdDelimiter",
                                     "PortDelimiter",
                                     "ProxyBypass",
                                     11};
    EXPECT_EQ(profile, expectedProfile);
}

TEST(OptionRecordCopy, CopiesKeepExactlyTheCountedEntries) {
    OptionRecord from;
    from.MaxJobs = 9;
    from.Priorities.resize(3);
    from.Priorities[0].PriorityName = "High";
    from.Priorities[1].PriorityName = "Low";
    from.Priorities[2].PriorityName = "stale";
    // Only the first two priorities count; the "stale" third entry must not be copied.
    from.PriorityCount = 2;
    from.FtpProfiles.resize(1);
    from.FtpProfileCount = 0;

    OptionRecord to;
    // A target list longer than the source count is cut back, so the profile count of 0 leaves it
    // empty.
    to.FtpProfiles.resize(4);
    CopyOptionRecord(from, to);
    EXPECT_EQ(to.MaxJobs, 9);
    ASSERT_EQ(to.Priorities.size(), 2u);
    EXPECT_EQ(to.Priorities[1].PriorityName, "Low");
    EXPECT_TRUE(to.FtpProfiles.empty());
    EXPECT_EQ(to.FtpProfileCount, 0);

    // A count larger than the list copies what is there and says so.
    from.PriorityCount = 7;
    CopyOptionRecord(from, to);
    EXPECT_EQ(to.Priorities.size(), 3u);
    EXPECT_EQ(to.PriorityCount, 3);
}

}  // namespace
}  // namespace kor
