// Whether anything edited differs from what is stored: the fixed order of the comparison, values
// compared by value (a stored time text and the same time as a date, a Boolean 1 and -1, time
// spans to the second), only what the save writes (the missed-jobs limit in the limited mode), and
// the two lists with the stamp on the first changed priority.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "component/option_changes.h"
#include "component/save_changes.h"
#include "locale/locale_settings.h"
#include "platform/automation/variant_array.h"
#include "platform/system/locale_facts.h"

namespace kor {
namespace {

// Checks that FirstChange reports the first edited option that differs from the stored one, or
// nothing. The order it checks in is fixed and shown by which name wins when two options are
// edited. Values are compared by value and only where the save writes them. Each test builds a
// Fixture whose edited record and option array start equal to the stored ones, then edits one
// side. PrioritiesChanged and FtpProfilesChanged compare the two lists field by field. Only the
// first changed priority is stamped with the time and user.
kw::Variant OptionArray() {
    // The bounds 0 and 28 are both included, so the array has 29 elements and the loop fills every
    // one with an Integer 0.
    kw::VariantArray array(0, 28);
    for (std::int32_t i = 0; i <= 28; ++i) array[i] = kw::Variant(std::int16_t{0});
    array[8] = kw::Variant(true);
    // Element 19 holds the default time (see the DefaultTime case), kept here as a Date fraction
    // of a day.
    array[19] = kw::Variant(kw::Date{0.25});
    return kw::Variant(std::move(array));
}

PriorityDefinition Priority(std::int32_t id, const char* name) {
    PriorityDefinition p;
    p.PriorityID = id;
    p.PriorityName = name;
    // All three priorities get the same TaskPriority, so only the fields a test edits tell them
    // apart.
    p.TaskPriority = 32;
    return p;
}

// Gives each test a stored record and array and an edited copy of each, so that nothing differs
// until the test edits one side.
struct Fixture {
    OptionRecord stored;
    OptionRecord edited;
    kw::Variant storedArray = OptionArray();
    kw::Variant editedArray = OptionArray();

    Fixture() {
        stored.Priorities = {Priority(1, "Low"), Priority(2, "High"), Priority(3, "Night")};
        stored.PriorityCount = 3;
        FtpProfile profile;
        profile.FtpProfileId = 4;
        profile.ProfileName = "Proxy";
        stored.FtpProfiles = {profile};
        stored.FtpProfileCount = 1;
        // Copied after the lists are filled, so edited starts equal to stored field by field, list
        // entries included.
        edited = stored;
    }
    // Passes a fixed stamp time and the user "ann" to FirstChange, and turns its result into the
    // name of the first change, or "" when it finds none.
    std::string First() {
        ChangeContext context{edited, stored, editedArray, storedArray, kw::Date{45000.5}, "ann"};
        const ChangeCheck* change = FirstChange(context);
        return change == nullptr ? "" : std::string(change->name);
    }
};

TEST(OptionChanges, NothingEditedNothingDiffers) {
    Fixture f;
    EXPECT_EQ(f.First(), "");
}

// Each case edits a fresh Fixture, so only that case's edits can differ.
TEST(OptionChanges, TheFirstDifferenceInTheOrderIsReported) {
    struct Case {
        const char* expected;
        void (*edit)(Fixture&);
    };
    const Case cases[] = {
        {"SmallButtons", [](Fixture& f) { f.editedArray.array()[11] = kw::Variant(true); }},
        {"AppIcons", [](Fixture& f) { f.editedArray.array()[20] = kw::Variant(true); }},
        {"UNCPaths", [](Fixture& f) { f.editedArray.array()[7] = kw::Variant(true); }},
        {"SchedulerAtLogon", [](Fixture& f) { f.edited.SchedulerAtLogon = kTrue; }},
        {"ShowProgress", [](Fixture& f) { f.editedArray.array()[21] = kw::Variant(true); }},
        {"DebugLog", [](Fixture& f) { f.editedArray.array()[0] = kw::Variant(std::int16_t{2}); }},
        {"AlertName", [](Fixture& f) { f.edited.AlertName = "Disk full"; }},
        {"Flags", [](Fixture& f) { f.edited.Flags = kAlertOnMissed; }},
        {"RunMissedJobsMax",
         [](Fixture& f) {
             // Both sides are in limited mode 2, so the save writes the limit, and 60 against 30
             // counts as a change.
             f.stored.RunMissedJobs = f.edited.RunMissedJobs = 2;
             f.stored.RunMissedJobsMax = 60;
             f.edited.RunMissedJobsMax = 30;
         }},
        {"DefaultTime", [](Fixture& f) { f.editedArray.array()[19] = kw::Variant(kw::Date{0.5}); }},
        {"DefaultPriorityId", [](Fixture& f) { f.edited.DefaultPriorityId = 2; }},
        {"Priorities", [](Fixture& f) { f.edited.Priorities[1].MaxNetLoad = 40; }},
        {"FtpProfiles", [](Fixture& f) { f.edited.FtpProfiles[0].RemotePort = 2121; }},
        // Two differences: the earlier one in the order is named.
        {"SmallTreeIcons",
         [](Fixture& f) {
             // MaxJobs and element 12 both change, and SmallTreeIcons is reported, so element 12
             // comes before MaxJobs in the order.
             f.edited.MaxJobs = 9;
             f.editedArray.array()[12] = kw::Variant(true);
         }},
        {"PurgeLogInterval",
         [](Fixture& f) {
             // Only the profile count differs, which FtpProfilesChanged counts as a change, yet
             // PurgeLogInterval is named, so it is checked before FtpProfiles.
             f.edited.FtpProfileCount = 0;
             f.edited.PurgeLogInterval = 14;
         }},
    };
    // SCOPED_TRACE labels a failure with the expected name of the case that broke.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Fixture f;
        c.edit(f);
        EXPECT_EQ(f.First(), c.expected);
    }
}

TEST(OptionChanges, ElementsCompareAsVariants) {
    Fixture f;
    // A Boolean true equals the number -1; a Long 0 equals an Integer 0.
    f.storedArray.array()[11] = kw::Variant(std::int16_t{-1});
    f.editedArray.array()[11] = kw::Variant(true);
    // A Long 0 edited against the stored Integer 0 of the Fixture.
    f.editedArray.array()[12] = kw::Variant(std::int32_t{0});
    EXPECT_EQ(f.First(), "");
}

TEST(OptionChanges, ValuesCompareAsValuesNotAsTextsOrTypes) {
    // A 24-hour locale: times are written as hours and minutes.
    kw::SetUserLocale("de_DE.UTF-8");
    // Reloaded after the user locale is set and before any time text is compared.
    KOR_LocaleReload();
    struct Case {
        const char* what;
        std::int32_t element;
        kw::Variant stored;
        kw::Variant edited;
        bool same;
    };
    // 14 × 60 + 5 = 845 minutes, and 845 / 1440 ≈ 0.5868 of a day is 14:05.
    const kw::Date fivePast2{(14 * 60 + 5) / 1440.0};
    const Case cases[] = {
        // The default time as the registry keeps it (text) and as the tab takes it (a date).
        {"time text, 24-hour", 19, kw::Variant("14:05"), kw::Variant(fivePast2), true},
        {"time text with a point", 19, kw::Variant("14.05"), kw::Variant(fivePast2), true},
        {"time text, 12-hour", 19, kw::Variant("2:05:00 PM"), kw::Variant(fivePast2), true},
        {"time a minute later", 19, kw::Variant("14:06"), kw::Variant(fivePast2), false},
        // Seconds the written text does not hold are no change.
        {"time a second later", 19, kw::Variant("14:05:01"), kw::Variant(fivePast2), true},
        {"typed seconds", 19, kw::Variant(fivePast2),
         kw::Variant(kw::Date{fivePast2.value + 30 / 86400.0}), true},
        {"time on another day", 19, kw::Variant(kw::Date{3 + fivePast2.value}),
         kw::Variant(fivePast2), true},
        // Booleans as true or false, whatever number holds them.
        {"Boolean 1 and true", 11, kw::Variant(std::int32_t{1}), kw::Variant(true), true},
        {"Boolean 0 and false", 11, kw::Variant(std::int32_t{0}), kw::Variant(false), true},
        {"Boolean 0 and true", 11, kw::Variant(std::int32_t{0}), kw::Variant(true), false},
        // Numbers as numbers.
        {"trace level Long and Integer", 0, kw::Variant(std::int32_t{2}),
         kw::Variant(std::int16_t{2}), true},
        {"trace level 1 and 2", 0, kw::Variant(std::int32_t{1}), kw::Variant(std::int16_t{2}),
         false},
        {"a text where a number belongs", 0, kw::Variant("x"), kw::Variant(std::int16_t{0}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both argument orders are checked, so SameElementValue must give the same answer
        // whichever side holds the text.
        EXPECT_EQ(SameElementValue(c.element, c.stored, c.edited), c.same);
        EXPECT_EQ(SameElementValue(c.element, c.edited, c.stored), c.same);
        Fixture f;
        f.storedArray.array()[c.element] = c.stored;
        f.editedArray.array()[c.element] = c.edited;
        // The case also runs through FirstChange, which must report a name exactly when the values
        // differ, and the streamed name shows which one.
        EXPECT_EQ(f.First().empty(), c.same) << f.First();
    }
}

TEST(OptionChanges, OnlyWhatTheSaveWritesCounts) {
    // Looks a save item up by field name and throws when none matches, so a renamed item fails the
    // test instead of being passed over.
    const auto item = [](std::string_view field) -> const SavedItem& {
        for (const SavedItem& i : SavedItems()) {
            if (i.fieldName == field) return i;
        }
        throw std::runtime_error("no item");
    };
    Fixture f;
    f.stored.RunMissedJobs = 2;
    f.stored.RunMissedJobsMax = 90;
    f.edited = f.stored;
    // A limit typed, then "do not run missed jobs" chosen: the limit is not written.
    f.edited.RunMissedJobsMax = 45;
    // Mode 0 means "do not run missed jobs", so the limit of 45 typed before it must not count.
    f.edited.RunMissedJobs = 0;
    EXPECT_EQ(f.First(), "RunMissedJobs");
    f.stored.RunMissedJobs = 0;  // as after the save
    EXPECT_EQ(f.First(), "");
    // With mode 0 the save does not write the limit, which is why 45 against 90 is no change.
    EXPECT_FALSE(SaveWritesItem(item("RunMissedJobsMax"), f.edited, f.stored));
    // The limited mode with a limit of 0 is written as "do not run" with no limit.
    f.edited.RunMissedJobs = 2;
    // Stored mode is 0 from the step above, and edited mode 2 with limit 0 is written as that same
    // mode 0.
    f.edited.RunMissedJobsMax = 0;
    f.stored.RunMissedJobsMax = 0;
    EXPECT_EQ(f.First(), "");
    EXPECT_FALSE(SaveWritesItem(item("RunMissedJobs"), f.edited, f.stored));
    // Now the stored limit is 30 while the edited limit is 0, so the limit is written and
    // reported.
    f.stored.RunMissedJobsMax = 30;
    EXPECT_EQ(f.First(), "RunMissedJobsMax");
    EXPECT_TRUE(SaveWritesItem(item("RunMissedJobsMax"), f.edited, f.stored));
    // Turns the limited mode with a limit of 0 into mode 0 and a limit of 0, as the save writes
    // it.
    TurnOffEmptyMissedJobsLimit(f.edited);
    EXPECT_EQ(f.edited.RunMissedJobs, 0);
    EXPECT_EQ(f.edited.RunMissedJobsMax, 0);
    // A Boolean item stored as 1 is the same as true.
    Fixture g;
    g.stored.HoldJobs = 1;
    g.edited.HoldJobs = kTrue;
    EXPECT_EQ(g.First(), "");
}

TEST(OptionChanges, ListEntriesCompareTimeSpansToTheSecondAndFlagsAsTrueOrFalse) {
    Fixture f;
    f.stored.Priorities[0].EventDelay = kw::Date{30.0 / 86400.0};
    // 1e-12 of a day is far under one second, so the two delays are the same span.
    f.edited.Priorities[0].EventDelay = kw::Date{30.0 / 86400.0 + 1e-12};
    f.stored.Priorities[0].UseQOS = 1;
    f.edited.Priorities[0].UseQOS = kTrue;
    f.stored.FtpProfiles[0].Passive = 1;
    f.edited.FtpProfiles[0].Passive = kTrue;
    EXPECT_EQ(f.First(), "");
    // 30 against 31 seconds is a whole second apart, which counts as a change in the first
    // priority.
    f.edited.Priorities[0].EventDelay = kw::Date{31.0 / 86400.0};
    EXPECT_EQ(f.First(), "Priorities");
}

TEST(PrioritiesChanged, StampsOnlyTheFirstChangedDefinition) {
    Fixture f;
    // Two definitions differ, yet only index 1, the first changed one, gets LastAlter and
    // LastAlterUser.
    f.edited.Priorities[1].PriorityName = "Higher";
    f.edited.Priorities[2].TaskPriority = 64;
    EXPECT_TRUE(PrioritiesChanged(f.edited, f.stored, kw::Date{45000.5}, "ann"));
    EXPECT_EQ(f.edited.Priorities[1].LastAlter, kw::Date{45000.5});
    EXPECT_EQ(f.edited.Priorities[1].LastAlterUser, "ann");
    EXPECT_EQ(f.edited.Priorities[0].LastAlterUser, "");
    EXPECT_EQ(f.edited.Priorities[2].LastAlterUser, "");
    // Index 2 keeps the default Date, so a later change is neither stamped nor has its stamp
    // cleared.
    EXPECT_EQ(f.edited.Priorities[2].LastAlter, kw::Date{});
}

TEST(PrioritiesChanged, EveryComparedFieldCountsAndStampsDoNot) {
    using Edit = void (*)(PriorityDefinition&);
    const Edit compared[] = {
        [](PriorityDefinition& p) { p.EventDelay = kw::Date{0.01}; },
        [](PriorityDefinition& p) { p.UseQOS = kTrue; },
        [](PriorityDefinition& p) { p.TokenRate = 1; },
        [](PriorityDefinition& p) { p.TokenBucketSize = 1; },
        [](PriorityDefinition& p) { p.PeakBandwidth = 1; },
        [](PriorityDefinition& p) { p.Latency = -1; },
        [](PriorityDefinition& p) { p.DelayVariation = -1; },
        [](PriorityDefinition& p) { p.ServiceType = 2; },
        [](PriorityDefinition& p) { p.MaxSduSize = 5; },
        [](PriorityDefinition& p) { p.MinPolicedSize = 5; },
        [](PriorityDefinition& p) { p.Flags = 1; },
        [](PriorityDefinition& p) { p.PriorityID = 9; },
    };
    // Each of the 12 edits, made alone on the first priority, must be reported as a change.
    for (Edit edit : compared) {
        Fixture f;
        edit(f.edited.Priorities[0]);
        EXPECT_TRUE(PrioritiesChanged(f.edited, f.stored, kw::Date{1}, "ann"));
    }
    Fixture f;
    f.edited.Priorities[0].LastAlterUser = "bob";
    f.edited.Priorities[0].LastAlter = kw::Date{3};
    EXPECT_FALSE(PrioritiesChanged(f.edited, f.stored, kw::Date{1}, "ann"));
    EXPECT_EQ(f.edited.Priorities[0].LastAlterUser, "bob");
}

TEST(PrioritiesChanged, ADifferentCountIsAChangeWithoutStamp) {
    Fixture f;
    // The lists differ in length, and no entry is stamped for the definition that was removed.
    f.edited.Priorities.pop_back();
    f.edited.PriorityCount = 2;
    EXPECT_TRUE(PrioritiesChanged(f.edited, f.stored, kw::Date{1}, "ann"));
    EXPECT_EQ(f.edited.Priorities[0].LastAlterUser, "");
}

TEST(FtpProfilesChanged, ComparesEveryProfileFieldButFlags) {
    using Edit = void (*)(FtpProfile&);
    const Edit compared[] = {
        [](FtpProfile& p) { p.FtpProfileId = 5; },     [](FtpProfile& p) { p.ProfileName = "x"; },
        [](FtpProfile& p) { p.AccessMethod = 2; },     [](FtpProfile& p) { p.LocalPort = 1; },
        [](FtpProfile& p) { p.Passive = kTrue; },      [](FtpProfile& p) { p.PortDelimiter = "#"; },
        [](FtpProfile& p) { p.ProxyBypass = "lan"; },  [](FtpProfile& p) { p.ProxyName = "gw"; },
        [](FtpProfile& p) { p.RemotePort = 990; },     [](FtpProfile& p) { p.UserIdDelimiter = "!"; },
    };
    // Each of the 10 profile fields, edited alone, is a change.
    for (Edit edit : compared) {
        Fixture f;
        edit(f.edited.FtpProfiles[0]);
        EXPECT_TRUE(FtpProfilesChanged(f.edited, f.stored));
    }
    Fixture f;
    // Flags alone is not compared, but a different profile count still counts as a change.
    f.edited.FtpProfiles[0].Flags = 8;
    EXPECT_FALSE(FtpProfilesChanged(f.edited, f.stored));
    f.edited.FtpProfileCount = 2;
    EXPECT_TRUE(FtpProfilesChanged(f.edited, f.stored));
}

}  // namespace
}  // namespace kor
