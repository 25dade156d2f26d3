// The control-value table on SQLite and PostgreSQL: typed reads with defaults, writes of every
// type read back unchanged (also in a decimal-comma locale), optimistic writes between two
// writers, counters (blocks, wrap, four processes sharing one), and item names that are only
// names.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

#include "base/routines.h"
#include "db/product_schema_fixture.h"
#include "platform/automation/date_time.h"

extern char** environ;

namespace kor::testing {
namespace {

using kw::Variant;
using namespace kw::ado;

class ControlValueTest : public ProductSchemaTest {
  protected:
    void TearDown() override {
        kw::SetUserLocale("en_US.UTF-8");
        ProductSchemaTest::TearDown();
    }
    std::string Stored(const std::string& column, const std::string& item) {
        return Scalar(*c_,
                      "SELECT " + column + " FROM KOR_Control WHERE ItemName = '" + item + "'");
    }
};

TEST_P(ControlValueTest, AMissingItemGivesTheDefaultWithItsType) {
    const Variant defaults[] = {Variant(std::int16_t{7}),
                                Variant(std::int32_t{-3}),
                                Variant(true),
                                Variant(2.5f),
                                Variant(0.1),
                                Variant(kw::Currency{12345}),
                                Variant(kw::DateSerial(2020, 1, 2)),
                                Variant("text")};
    for (const Variant& d : defaults) {
        SCOPED_TRACE(std::string(kw::TypeName(d.type())));
        const Variant got = db_.AdoControlValueGet("Missing", d);
        EXPECT_EQ(got.type(), d.type());
        EXPECT_TRUE(kw::Equal(got, d));
    }
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM KOR_Control"), "0");  // reading writes nothing
}

TEST_P(ControlValueTest, EveryTypeIsWrittenAndReadBackUnchanged) {
    struct Case {
        const char* item;
        Variant value;
        Variant second;  // a later write over the first
        const char* column;
    };
    const Case cases[] = {
        {"Small", Variant(std::int16_t{-12}), Variant(std::int16_t{32767}), "IntegerValue"},
        {"Long", Variant(std::int32_t{2000000000}), Variant(std::int32_t{-5}), "IntegerValue"},
        {"Flag", Variant(true), Variant(false), "IntegerValue"},
        {"Single", Variant(3.25f), Variant(-0.1f), "FloatValue"},
        {"Double", Variant(0.1 + 0.2), Variant(1e-300), "FloatValue"},
        {"Money", Variant(kw::Currency{-123456789}), Variant(kw::Currency{5}), "CurrencyValue"},
        {"When", Variant(kw::MakeDate({2024, 2, 29, 23, 59, 58})),
         Variant(kw::DateSerial(1999, 12, 31)), "DateValue"},
        {"Name", Variant("O'Brien said \"hi\"; DROP TABLE KOR_Control; --"), Variant(""),
         "StringValue"},
        {"Unicode", Variant("Grüße, 東京"), Variant("x"), "StringValue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_NE(db_.AdoControlValueSet(c.item, c.value, nullptr, "tester"), 0);
        Variant got = db_.AdoControlValueGet(c.item, Variant(c.value).changeType(c.value.type()));
        EXPECT_EQ(got.type(), c.value.type());
        EXPECT_TRUE(kw::Equal(got, c.value)) << got.toString();
        EXPECT_NE(db_.AdoControlValueSet(c.item, c.second), 0);
        got = db_.AdoControlValueGet(c.item, c.value);
        EXPECT_TRUE(kw::Equal(got, c.second)) << got.toString();
    }
    EXPECT_EQ(Stored("LastUser", "Small"), KOR_UserName());
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM KOR_Control"), std::to_string(std::size(cases)));
}

TEST_P(ControlValueTest, BooleansAreTrueForAnyNonZeroInteger) {
    Run(*c_, "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('B', 5)");
    EXPECT_EQ(db_.AdoControlValueGet("B", Variant(false)).rawBoolean(), -1);
    EXPECT_NE(db_.AdoControlValueSet("B", Variant(true)), 0);
    EXPECT_EQ(Stored("IntegerValue", "B"), "-1");
}

TEST_P(ControlValueTest, ADecimalCommaLocaleStillWritesAPointIntoTheStatement) {
    kw::SetUserLocale("de_DE.UTF-8");
    EXPECT_NE(db_.AdoControlValueSet("Half", Variant(3.5)), 0);
    EXPECT_NE(db_.AdoControlValueSet("Half", Variant(4.75)), 0);
    EXPECT_NE(db_.AdoControlValueSet("Cur", Variant(kw::Currency{35000})), 0);
    EXPECT_NE(db_.AdoControlValueSet("Cur", Variant(kw::Currency{47500})), 0);
    EXPECT_DOUBLE_EQ(db_.AdoControlValueGet("Half", Variant(0.0)).rawDouble(), 4.75);
    EXPECT_EQ(db_.AdoControlValueGet("Cur", Variant(kw::Currency{})).rawCurrency().scaled, 47500);
}

TEST_P(ControlValueTest, AnItemNameIsOnlyEverAName) {
    Run(*c_, "INSERT INTO KOR_Control (ItemName, StringValue) VALUES ('Other', 'secret')");
    const char* names[] = {"x' OR '1'='1", "it's", "a'; DELETE FROM KOR_Control; --"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(db_.AdoControlValueGet(name, Variant("none")).toString(), "none");
        EXPECT_NE(db_.AdoControlValueSet(name, Variant("mine")), 0);
        EXPECT_EQ(db_.AdoControlValueGet(name, Variant("none")).toString(), "mine");
        EXPECT_EQ(db_.AdoControlNumIncrement(name), 1);
    }
    EXPECT_EQ(db_.AdoControlValueGet("Other", Variant("")).toString(), "secret");
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM KOR_Control"), "4");
}

// A read traces the server-side recordset of the item's row, with the name quoted as SQL text,
// and closes it again: the open recordsets are back at 0, and one server query is counted.
TEST_P(ControlValueTest, AReadTracesItsRecordsetAndItsClosing) {
    Run(*c_, "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('MaxJobs', 4)");
    const std::int32_t queries = db_.AdoServerQueryCount();
    OpenTrace();
    EXPECT_EQ(db_.AdoControlValueGet("MaxJobs", Variant(std::int32_t{0})).toLong(), 4);
    EXPECT_EQ(db_.AdoControlValueGet("it's", Variant("none")).toString(), "none");
    const std::string trace = CloseTrace();
    for (const char* shown : {"SELECT * FROM KOR_Control WHERE ItemName = 'MaxJobs'",
                              "SELECT * FROM KOR_Control WHERE ItemName = 'it''s'"}) {
        SCOPED_TRACE(shown);
        const std::size_t opened = trace.find("Server cursor. Recordset=" + std::string(shown) +
                                              "\r\n");
        const std::size_t closed = trace.find("  (Closing) " + std::string(shown) + "\r\n");
        EXPECT_NE(opened, std::string::npos) << trace;
        EXPECT_NE(closed, std::string::npos) << trace;
        EXPECT_LT(opened, closed);
    }
    EXPECT_EQ(trace.find("Command="), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Parameters="), std::string::npos) << trace;
    EXPECT_EQ(db_.AdoOpenCount(), 0);
    EXPECT_EQ(db_.AdoServerQueryCount(), queries + 2);
}

TEST_P(ControlValueTest, AnOriginalValueThatNoLongerHoldsWritesNothing) {
    EXPECT_NE(db_.AdoControlValueSet("N", Variant(std::int32_t{12})), 0);
    Variant original(std::int32_t{10});
    EXPECT_EQ(db_.AdoControlValueSet("N", Variant(std::int32_t{11}), &original), 0);
    EXPECT_EQ(original.type(), kw::VarType::Long);
    EXPECT_EQ(original.rawLong(), 12);
    EXPECT_EQ(Stored("IntegerValue", "N"), "12");
    // With the stored value as the original, the write goes through.
    EXPECT_NE(db_.AdoControlValueSet("N", Variant(std::int32_t{11}), &original), 0);
    EXPECT_EQ(Stored("IntegerValue", "N"), "11");

    Variant text("old");
    EXPECT_NE(db_.AdoControlValueSet("S", Variant("new")), 0);
    EXPECT_EQ(db_.AdoControlValueSet("S", Variant("newer"), &text), 0);
    EXPECT_EQ(text.toString(), "new");
}

TEST_P(ControlValueTest, TwoWritersOfOneItem_TheFirstWinsTheSecondSeesItsValue) {
    EXPECT_NE(db_.AdoControlValueSet("Shared", Variant("start")), 0);
    KORAdoUtility second;
    second.SetADOConnection(Open());
    // Both read the item, then both write with what they read.
    Variant readByFirst = db_.AdoControlValueGet("Shared", Variant(""));
    Variant readBySecond = second.AdoControlValueGet("Shared", Variant(""));
    EXPECT_NE(db_.AdoControlValueSet("Shared", Variant("first"), &readByFirst), 0);
    EXPECT_EQ(second.AdoControlValueSet("Shared", Variant("second"), &readBySecond), 0);
    EXPECT_EQ(readBySecond.toString(), "first");
    EXPECT_EQ(Stored("StringValue", "Shared"), "first");
    second.SetADOConnection(nullptr);
}

TEST_P(ControlValueTest, AColumnLeftNullByACounterIsWrittenLikeZero) {
    EXPECT_EQ(db_.AdoControlNumIncrement("Mixed"), 1);  // a row with only the counter column
    for (const Variant& v : {Variant(2.5), Variant("text"), Variant(kw::Currency{10000}),
                             Variant(kw::DateSerial(2001, 2, 3))}) {
        SCOPED_TRACE(std::string(kw::TypeName(v.type())));
        EXPECT_NE(db_.AdoControlValueSet("Mixed", v), 0);
        EXPECT_TRUE(kw::Equal(db_.AdoControlValueGet("Mixed", v), v));
    }
    EXPECT_EQ(Stored("IntegerValue", "Mixed"), "1");
}

TEST_P(ControlValueTest, CountersHandOutBlocksAndWrapBeforeTheLargestNumber) {
    EXPECT_EQ(db_.AdoControlNumIncrement("Job", 5), 1);
    EXPECT_EQ(Stored("IntegerValue", "Job"), "5");
    EXPECT_EQ(db_.AdoControlNumIncrement("Job", 5), 6);
    EXPECT_EQ(Stored("IntegerValue", "Job"), "10");
    EXPECT_EQ(db_.AdoControlNumIncrement("Job"), 11);

    Run(*c_, "UPDATE KOR_Control SET IntegerValue = 2147483640 WHERE ItemName = 'Job'");
    EXPECT_EQ(db_.AdoControlNumIncrement("Job", 10), 1);
    EXPECT_EQ(Stored("IntegerValue", "Job"), "10");
    EXPECT_NE(ErrorOf([&] { db_.AdoControlNumIncrement("Job", 0); }), 0);

    EXPECT_EQ(db_.AdoControlNumIncrCur("Big", 3).scaled, 10000);
    EXPECT_EQ(db_.AdoControlNumIncrCur("Big", 3).scaled, 40000);
    EXPECT_EQ(db_.AdoControlValueGet("Big", Variant(kw::Currency{})).rawCurrency().scaled, 60000);
    EXPECT_EQ(db_.AdoControlValueGet("Missing'One", Variant(std::int32_t{4})).rawLong(), 4);
}

// Names and texts longer than their columns are refused the same way on every engine (and no
// refused insert is mistaken for another writer's insert of the same item).
TEST_P(ControlValueTest, TextsLongerThanTheirColumnsAreRefusedOnEveryEngine) {
    std::string accented;
    for (int i = 0; i < 255; ++i) accented += "\xC3\xA9";  // 255 characters, 510 bytes
    EXPECT_NE(db_.AdoControlValueSet(std::string(255, 'n'), Variant("fits")), 0);
    EXPECT_NE(db_.AdoControlValueSet("Accented", Variant(accented)), 0);
    EXPECT_EQ(db_.AdoControlValueGet("Accented", Variant("")).toString(), accented);
    EXPECT_NE(ErrorOf([&] { db_.AdoControlValueSet(std::string(256, 'n'), Variant("long")); }), 0);
    EXPECT_NE(ErrorOf([&] { db_.AdoControlValueSet("LongText", Variant(accented + "x")); }), 0);
    EXPECT_NE(ErrorOf([&] { db_.AdoControlNumIncrement(std::string(256, 'c')); }), 0);
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM KOR_Control"), "2");
}

// Currency keeps all four decimals across its whole range on every engine, also as a counter.
TEST_P(ControlValueTest, CurrencyIsExactAcrossItsWholeRange) {
    const std::int64_t cases[] = {10'000'000'000'000'001,  // 1000000000000.0001
                                  std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::int64_t>::min(), -1,
                                  123'456'789'012'345};
    for (const std::int64_t scaled : cases) {
        SCOPED_TRACE(scaled);
        EXPECT_NE(db_.AdoControlValueSet("Exact", Variant(kw::Currency{scaled})), 0);
        EXPECT_EQ(db_.AdoControlValueGet("Exact", Variant(kw::Currency{})).rawCurrency().scaled,
                  scaled);
    }
    EXPECT_NE(db_.AdoControlValueSet("Counted", Variant(kw::Currency{10'000'000'000'000'001})), 0);
    EXPECT_EQ(db_.AdoControlNumIncrCur("Counted", 1).scaled, 10'000'000'000'010'001);
    EXPECT_EQ(db_.AdoControlValueGet("Counted", Variant(kw::Currency{})).rawCurrency().scaled,
              10'000'000'000'010'001);
}

// Values that other software stored in a form of its own (a date with a zero time of day, a
// fraction in the integer column, a currency beyond what a double holds to four decimals) are
// written over like any other: the write compares with the row as the database holds it.
TEST_P(ControlValueTest, ValuesStoredInAnotherFormAreWrittenOver) {
    Run(*c_,
        "INSERT INTO KOR_Control (ItemName, DateValue, IntegerValue, CurrencyValue) VALUES "
        "('Odd', '2006-03-01 00:00:00', 2.5, 1000000000000.0001)");
    EXPECT_NE(db_.AdoControlValueSet("Odd", Variant(kw::DateSerial(2007, 4, 2))), 0);
    EXPECT_NE(db_.AdoControlValueSet("Odd", Variant(kw::Currency{50000})), 0);
    EXPECT_NE(db_.AdoControlValueSet("Odd", Variant(std::int32_t{7})), 0);
    EXPECT_EQ(db_.AdoControlValueGet("Odd", Variant(kw::Currency{})).rawCurrency().scaled, 50000);
    EXPECT_EQ(db_.AdoControlValueGet("Odd", Variant(std::int32_t{0})).rawLong(), 7);
    EXPECT_TRUE(kw::Equal(db_.AdoControlValueGet("Odd", Variant(kw::Date{})),
                          Variant(kw::DateSerial(2007, 4, 2))));

    // The same with the value the caller read as the original, and for both counters.
    Run(*c_,
        "UPDATE KOR_Control SET IntegerValue = 2.5, CurrencyValue = 1000000000000.0001 "
        "WHERE ItemName = 'Odd'");
    Variant original = db_.AdoControlValueGet("Odd", Variant(kw::Currency{}));
    EXPECT_NE(db_.AdoControlValueSet("Odd", Variant(kw::Currency{10000}), &original), 0);
    Run(*c_, "UPDATE KOR_Control SET CurrencyValue = 1000000000000.0001 WHERE ItemName = 'Odd'");
    EXPECT_GT(db_.AdoControlNumIncrCur("Odd", 1).scaled, 0);
    EXPECT_GT(db_.AdoControlNumIncrement("Odd", 1), 0);
}

// A write whose update never meets the row (here a trigger drops every update) ends with a clear
// error once the retry window has passed, instead of trying for ever. The clock is the test's
// own: every reading moves it on by a second.
TEST_P(ControlValueTest, AWriteThatNeverMeetsItsRowEndsWithAnErrorAfterTheWindow) {
    EXPECT_NE(db_.AdoControlValueSet("Stuck", Variant(std::int32_t{1})), 0);
    if (GetParam() == Engine::SQLite) {
        Run(*c_,
            "CREATE TRIGGER DropUpdates BEFORE UPDATE ON KOR_Control "
            "BEGIN SELECT RAISE(IGNORE); END");
    } else {
        Run(*c_,
            "CREATE FUNCTION DropUpdate() RETURNS trigger LANGUAGE plpgsql AS "
            "'BEGIN RETURN NULL; END'");
        Run(*c_,
            "CREATE TRIGGER DropUpdates BEFORE UPDATE ON KOR_Control "
            "FOR EACH ROW EXECUTE FUNCTION DropUpdate()");
    }
    AdoTiming timing = FastRetries(20'000);
    auto clock = std::make_shared<FixedMs>(0);
    auto readings = std::make_shared<int>(0);
    timing.timer = [clock, readings] {
        ++*readings;
        return *clock += 1000 * kFixedMsPerMillisecond;
    };
    db_.SetTiming(timing);
    for (const auto& write : std::vector<std::function<void()>>{
             [&] { db_.AdoControlValueSet("Stuck", Variant(std::int32_t{2})); },
             [&] { db_.AdoControlNumIncrement("Stuck", 1); }}) {
        *readings = 0;
        std::string text;
        const std::int32_t number = ErrorOf([&] {
            try {
                write();
            } catch (const kw::AutomationError& e) {
                text = e.description();
                throw;
            }
        });
        EXPECT_EQ(number, kErrAdoUtility);
        EXPECT_NE(text.find("Stuck"), std::string::npos) << text;
        EXPECT_NE(text.find("changed by another user"), std::string::npos) << text;
        EXPECT_LT(*readings, 200);  // about one reading per round of the 20-second window
    }
    EXPECT_EQ(Stored("IntegerValue", "Stuck"), "1");
}

// Runs `processes` counter workers on one counter at once, each taking `each` numbers (over one
// connection, or over a connection of its own per number), and gives every number they got, in
// order. Every worker must end well (with "reopen": no open failed).
std::vector<int> RunCounterWorkers(const std::filesystem::path& folder, const std::string& cs,
                                   const std::string& item, int processes, int each, bool reopen) {
    const char* build = std::getenv("KEELWISE_BUILD_DIR");
    EXPECT_NE(build, nullptr);
    if (!build) return {};
    const std::string worker = std::string(build) + "/bin/counter_worker";
    std::vector<pid_t> pids;
    std::vector<std::string> outputs;
    for (int p = 0; p < processes; ++p) {
        outputs.push_back((folder / (item + std::to_string(p) + ".txt")).string());
        std::vector<std::string> args = {worker, cs, item, std::to_string(each), outputs.back()};
        if (reopen) args.emplace_back("reopen");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, worker.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker status " << status;
    }
    std::vector<int> all;
    for (const std::string& file : outputs) {
        std::istringstream in(ReadText(file));
        int n = 0;
        int count = 0;
        while (in >> n) {
            all.push_back(n);
            ++count;
        }
        EXPECT_EQ(count, each) << file;
    }
    std::sort(all.begin(), all.end());
    return all;
}

// Four processes take 500 numbers each from one counter that none of them has created yet.
TEST_P(ControlValueTest, FourProcessesTakeEveryNumberExactlyOnce) {
    constexpr int kProcesses = 4;
    constexpr int kEach = 500;
    const std::vector<int> all =
        RunCounterWorkers(folder(), connectionString(), "SharedCounter", kProcesses, kEach, false);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kProcesses * kEach));
    for (int i = 0; i < kProcesses * kEach; ++i) ASSERT_EQ(all[static_cast<std::size_t>(i)], i + 1);
    EXPECT_EQ(Stored("IntegerValue", "SharedCounter"), std::to_string(kProcesses * kEach));
}

// Four processes share a counter close to the largest number its column holds: the counter
// wraps to 1 once, and still no number is handed out twice or left out.
TEST_P(ControlValueTest, FourProcessesWrapACounterOnceAndShareTheNumbers) {
    constexpr int kProcesses = 4;
    constexpr int kEach = 50;
    constexpr std::int64_t kStart = 2147483600;
    constexpr std::int64_t kBeforeWrap = 2147483646 - kStart;  // 2147483601 .. 2147483646
    Run(*c_, "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('Wrapping', " +
                 std::to_string(kStart) + ")");
    const std::vector<int> all =
        RunCounterWorkers(folder(), connectionString(), "Wrapping", kProcesses, kEach, false);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kProcesses * kEach));
    std::vector<std::int64_t> expected;
    for (std::int64_t n = 1; n <= kProcesses * kEach - kBeforeWrap; ++n) expected.push_back(n);
    for (std::int64_t n = kStart + 1; n <= kStart + kBeforeWrap; ++n) expected.push_back(n);
    EXPECT_EQ(std::vector<std::int64_t>(all.begin(), all.end()), expected);
    EXPECT_EQ(Stored("IntegerValue", "Wrapping"), std::to_string(kProcesses * kEach - kBeforeWrap));
}

// Four processes that open the database afresh for every number, while the others write in it:
// no open fails, and no number is handed out twice.
TEST_P(ControlValueTest, FourProcessesOpeningTheDatabaseForEveryNumberAllGetIn) {
    constexpr int kProcesses = 4;
    constexpr int kEach = 40;
    const std::vector<int> all =
        RunCounterWorkers(folder(), connectionString(), "Opens", kProcesses, kEach, true);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kProcesses * kEach));
    for (int i = 0; i < kProcesses * kEach; ++i) ASSERT_EQ(all[static_cast<std::size_t>(i)], i + 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ControlValueTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName);

}  // namespace
}  // namespace kor::testing
