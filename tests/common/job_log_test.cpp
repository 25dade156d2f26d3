// Job-log events and named statements on SQLite and PostgreSQL: the row written through
// "InsertLog" (split texts and paths, user column, sequence), events that the database cannot
// take reaching the event log, the recursion guard, the routine-error report, retries of a locked
// job log, batched calls, unavailable procedures, alert names, and the stored connection settings.
#include "common/job_log.h"

#include <gmock/gmock.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/routines.h"
#include "common/named_statements.h"
#include "db/db_fixture.h"
#include "db/product_database.h"
#include "diag/event_log.h"
#include "platform/automation/date_time.h"
#include "util/registry_access.h"

namespace kor::testing {
namespace {

using kw::Variant;
using namespace kw::ado;

struct LoggedEvent {
    std::int16_t type;
    std::string text;
};

class MemoryEventLog : public EventLogSink {
  public:
    bool Report(std::string_view, std::int16_t type, std::int32_t, std::string_view text) override {
        events.push_back({type, std::string(text)});
        if (onReport) onReport();
        return true;
    }
    std::vector<LoggedEvent> events;
    std::function<void()> onReport;
};

class JobLogTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        eventLog_ = std::make_shared<MemoryEventLog>();
        SetEventLogSink(eventLog_);
        KOR_SetWinNTOverride(true);
        SetUnattended(true);  // reports go nowhere but the job log and the event log
        ResetJobLogForTesting();
        c_ = Open();
        CreateProductSchema(*c_);
        auto db = std::make_shared<KORAdoUtility>();
        db->SetADOConnection(c_);
        db->SetTiming(FastRetries());
        SetSharedDatabase(db);
    }
    void TearDown() override {
        SetSharedDatabase(nullptr);
        SetEventLogSink(nullptr);
        KOR_SetWinNTOverride(std::nullopt);
        ResetJobLogForTesting();
        c_.reset();
        EngineTest::TearDown();
    }
    std::string Logged(const std::string& column, const std::string& where = "1 = 1") {
        return Scalar(
            *c_, "SELECT " + column + " FROM JobLog WHERE " + where + " ORDER BY EventNum DESC");
    }

    std::shared_ptr<MemoryEventLog> eventLog_;
    std::shared_ptr<Connection> c_;
};

TEST_P(JobLogTest, AnEventBecomesOneRowWithItsTextsSplitOverTwoColumns) {
    const std::string text300(300, 'x');
    LogJobEvent(kJobClassInfo, 2, text300 + "é", "ftp://host\\dir\\file.txt", 1, false, Variant(),
                Variant("agent"), false, Variant(1234.0));
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM JobLog"), "1");
    EXPECT_EQ(Logged("EventDesc"), std::string(255, 'x'));
    EXPECT_EQ(Logged("EventDesc2"), std::string(45, 'x') + "é");
    EXPECT_EQ(Logged("FileName"), "ftp://host/dir/file.txt");
    EXPECT_EQ(Logged("EventClass"), "10");
    EXPECT_EQ(Logged("EventSubClass"), "2");
    EXPECT_EQ(Logged("AgentName"), "agent");
    EXPECT_EQ(Logged("BytesCopied"), "1234");
    EXPECT_EQ(Logged("EventNum"), "1");
    EXPECT_EQ(Logged("Flags"), "0");
    EXPECT_TRUE(eventLog_->events.empty());
    EXPECT_EQ(JobEventSequence(), 1);
    EXPECT_NE(RecentEventsText().find("Info: " + text300), std::string::npos);

    // The path may also come from the text.
    LogJobEvent(kJobClassWarning, 1, "copy failed Path=/srv/data/a.txt");
    EXPECT_EQ(Logged("FileName"), "/srv/data/a.txt");
    EXPECT_EQ(Logged("EventNum"), "2");
    EXPECT_EQ(HighestEventClass(), kJobClassWarning);
}

TEST_P(JobLogTest, TheUserColumnIsFilledForRoutineErrorsAndUserSummariesOnly) {
    struct Case {
        std::int32_t eventClass, subClass;
        bool withUser;
    };
    const Case cases[] = {
        {90, 0, true}, {20, 1, true}, {20, 2, false}, {10, 1, false}, {70, 0, false}};
    const std::string user = KOR_UserName() + " on " + KOR_ComputerName();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.eventClass) + "," + std::to_string(c.subClass));
        LogJobEvent(c.eventClass, c.subClass, "event");
        const std::string stored = Logged("UserId");
        EXPECT_EQ(stored == "(null)" ? "" : stored, c.withUser ? user : "");
    }
}

TEST_P(JobLogTest, AnEventTheDatabaseCannotTakeReachesTheEventLog) {
    // The job-log table is gone: the insert fails.
    Run(*c_, "DROP TABLE JobLog");
    LogJobEvent(kJobClassRoutineError, 0, "the copy of a.txt failed");
    ASSERT_FALSE(eventLog_->events.empty());
    const LoggedEvent& last = eventLog_->events.back();
    EXPECT_EQ(last.type, kEventError);
    EXPECT_NE(last.text.find("the copy of a.txt failed"), std::string::npos) << last.text;
}

TEST_P(JobLogTest, AnEventLoggedWhileTheDatabaseIsUnreachableReachesTheEventLog) {
    // No shared database object; the stored settings name a database that cannot be opened.
    SetSharedDatabase(nullptr);
    std::int32_t status = -1;
    RegistryAccess().WriteString(
        kw::HKEY_LOCAL_MACHINE, kProductSettingsKey, kDatabaseConnectionValue,
        "Provider=SQLite;Data Source=" + (folder() / "missing" / "none.db").string(), status);
    ASSERT_EQ(status, 0);
    LogJobEvent(kJobClassWarning, 0, "disk nearly full");
    ASSERT_EQ(eventLog_->events.size(), 1u);
    EXPECT_EQ(eventLog_->events[0].type, kEventWarning);
    EXPECT_NE(eventLog_->events[0].text.find("disk nearly full"), std::string::npos);
    EXPECT_NE(eventLog_->events[0].text.find(KOR_Message(1922)), std::string::npos)
        << eventLog_->events[0].text;
    EXPECT_EQ(SharedDatabase(), nullptr);
}

// A job log out of reach for many events leaves the first one in the event log, not one per
// event; once it takes events again, the event log is told how many it missed, and the next
// outage is reported again.
TEST_P(JobLogTest, AJobLogOutOfReachDoesNotFloodTheEventLog) {
    Run(*c_, "DROP TABLE JobLog");
    LogJobEvent(kJobClassWarning, 0, "disk nearly full 1");
    const std::size_t first = eventLog_->events.size();
    ASSERT_GE(first, 1u);
    EXPECT_NE(eventLog_->events.back().text.find("disk nearly full 1"), std::string::npos);
    EXPECT_NE(eventLog_->events.back().text.find("not written to the event log"),
              std::string::npos)
        << eventLog_->events.back().text;
    for (int i = 2; i <= 6; ++i) {
        LogJobEvent(i % 2 ? kJobClassRoutineError : kJobClassInfo, 0,
                    "disk nearly full " + std::to_string(i));
    }
    ASSERT_EQ(eventLog_->events.size(), first);
    for (const LoggedEvent& e : eventLog_->events)
        EXPECT_EQ(e.text.find("disk nearly full 6"), std::string::npos) << e.text;
    // Every event is still in the recent events text.
    EXPECT_NE(RecentEventsText().find("disk nearly full 6"), std::string::npos);

    // The job log is back: its next event is a row, and the event log hears of those missed.
    kw::ado::CreateProductSchema(*c_);
    LogJobEvent(kJobClassInfo, 0, "the disk has room again");
    EXPECT_EQ(Logged("EventDesc"), "the disk has room again");
    ASSERT_EQ(eventLog_->events.size(), first + 1);
    EXPECT_EQ(eventLog_->events.back().type, kEventWarning);
    EXPECT_THAT(eventLog_->events.back().text,
                ::testing::MatchesRegex("The job log takes events again\\. [0-9]+ event.*"));
    EXPECT_NE(eventLog_->events.back().text.find("event(s)"), std::string::npos);
    LogJobEvent(kJobClassInfo, 0, "all well");
    EXPECT_EQ(eventLog_->events.size(), first + 1);

    // A second outage is reported again, once.
    Run(*c_, "DROP TABLE JobLog");
    LogJobEvent(kJobClassRoutineError, 0, "the copy of b.txt failed");
    const std::size_t second = eventLog_->events.size();
    EXPECT_GT(second, first + 1);
    EXPECT_NE(eventLog_->events.back().text.find("the copy of b.txt failed"), std::string::npos);
    LogJobEvent(kJobClassRoutineError, 0, "the copy of c.txt failed");
    EXPECT_EQ(eventLog_->events.size(), second);
}

TEST_P(JobLogTest, WithoutASharedObjectTheStoredSettingsAreUsed) {
    SetSharedDatabase(nullptr);
    ASSERT_EQ(StoreProductConnectionSettings(connectionString()), 0);
    LogJobEvent(kJobClassInfo, 0, "connected on demand");
    ASSERT_NE(SharedDatabase(), nullptr);
    EXPECT_EQ(Logged("EventDesc"), "connected on demand");
    EXPECT_TRUE(eventLog_->events.empty());
}

TEST_P(JobLogTest, AnEventLoggedWhileTwoAreInProgressIsDropped) {
    Run(*c_, "DROP TABLE JobLog");  // every event goes to the event log, which logs again
    int reports = 0;
    eventLog_->onReport = [&] {
        if (++reports < 10) LogJobEvent(kJobClassInfo, 0, "nested " + std::to_string(reports));
    };
    LogJobEvent(kJobClassInfo, 0, "outer");
    // Every event that gets through reaches the event log, but a third level never starts: the
    // chain ends long before the sink's own limit.
    EXPECT_GE(reports, 2);
    EXPECT_LT(reports, 10);
    for (const LoggedEvent& e : eventLog_->events)
        EXPECT_EQ(e.text.find("nested 3"), std::string::npos) << e.text;
}

TEST_P(JobLogTest, ARoutineErrorIsReportedAsAJobLogExceptionAndStaysRecorded) {
    kw::CurrentError().Catch(kw::AutomationError(5, "Invalid procedure call", "Test.Routine"));
    std::int32_t reported = 0;
    ReportRoutineError("while saving", 16, false, true, Variant("agent"), &reported);
    EXPECT_EQ(reported, 5);
    EXPECT_EQ(Logged("EventClass"), "90");
    EXPECT_EQ(Logged("ErrNum"), "5");
    EXPECT_EQ(Logged("AgentName"), "agent");
    EXPECT_NE(Logged("EventDesc").find("while saving"), std::string::npos);
    EXPECT_NE(Logged("EventDesc").find("Invalid procedure call"), std::string::npos);
    EXPECT_EQ(LastError().number, 5);  // the caller can still raise it

    // Classes below 21 clear the record unless asked to keep it.
    LogJobEvent(kJobClassInfo, 0, "info", {}, 1, false, Variant(), Variant(""), true);
    EXPECT_EQ(LastError().number, 5);
    LogJobEvent(kJobClassInfo, 0, "info");
    EXPECT_EQ(LastError().number, 0);
}

TEST_P(JobLogTest, ALockedJobLogIsWaitedOutAndOneHeldTooLongEndsInAnError) {
    auto other = Open();
    // Another connection holds the job log (SQLite: the whole database) in a transaction.
    auto holdLock = [&] {
        other->BeginTrans();
        if (GetParam() == Engine::PostgreSQL)
            other->Execute("LOCK TABLE JobLog IN EXCLUSIVE MODE", nullptr, adExecuteNoRecords);
        else
            other->Execute("INSERT INTO KOR_Control (ItemName) VALUES ('lock')", nullptr,
                           adExecuteNoRecords);
    };
    holdLock();
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        other->RollbackTrans();
    });
    LogJobEvent(kJobClassInfo, 0, "written after the lock");
    release.join();
    EXPECT_EQ(Logged("EventDesc"), "written after the lock");
    EXPECT_GT(SharedDatabase()->AdoLockRetries(), 0);
    EXPECT_TRUE(eventLog_->events.empty());

    // A lock that outlasts the (shortened) windows: the procedure raises, and the event goes to
    // the event log with the database's reason.
    AdoTiming shortWindow = FastRetries(300);
    SharedDatabase()->SetTiming(shortWindow);
    holdLock();
    const Variant values(kw::VariantArray{
        Variant(std::int32_t{1}), Variant(std::int32_t{0}), Variant(std::int32_t{0}),
        Variant(std::int32_t{0}), Variant(std::int32_t{0}), Variant(kw::Date{45000.5}),
        Variant(std::int32_t{10}), Variant(std::int32_t{0}), Variant(0.0), Variant(kw::Date{}),
        Variant(""), Variant(""), Variant(""), Variant(""), Variant(std::int32_t{0}), Variant(""),
        Variant("direct"), Variant("")});
    EXPECT_NE(ErrorOf([&] { ExecuteDBProc(kProcInsertLog, values); }), 0);
    other->RollbackTrans();
    ASSERT_FALSE(eventLog_->events.empty());  // the class-90 report could not be written either
    EXPECT_EQ(eventLog_->events.back().type, kEventError);
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM JobLog WHERE EventDesc = 'direct'"), "0");
}

TEST_P(JobLogTest, BatchedCallsQuoteTheirTextsAndWaitInTheStatementCache) {
    const std::int32_t callsBefore = DBProcStatistics(86).calls;
    // A single value is a one-element list.
    ExecuteDBProc(86, Variant("it's"));
    EXPECT_EQ(SharedDatabase()->StmtCache(), "exec InsertFileActions N'it''s';");
    ExecuteDBProc(
        87, Variant(kw::VariantArray{Variant(std::int32_t{3}), Variant(2.5), Variant("a'b'c")}));
    EXPECT_NE(SharedDatabase()->StmtCache().find("exec InsertFileHistory 3,2.5,N'a''b''c';"),
              std::string::npos);
    EXPECT_EQ(DBProcStatistics(86).calls, callsBefore + 1);
}

TEST_P(JobLogTest, AProcedureThisComponentDoesNotCarryRaisesAClearErrorAndIsLogged) {
    const std::string text = ErrorTextOf([&] { ExecuteDBProc(55, Variant(std::int32_t{1})); });
    EXPECT_NE(text.find("Procedure 55"), std::string::npos) << text;
    EXPECT_EQ(LastError().number, kErrProcedureUnavailable);
    EXPECT_EQ(Logged("EventClass"), "90");
    EXPECT_EQ(Logged("ErrNum"), std::to_string(kErrProcedureUnavailable));
    EXPECT_EQ(ErrorOf([&] { ExecuteDBProc(95); }), kErrProcedureUnavailable);
}

TEST_P(JobLogTest, AlertNamesComeInTheTablesOrder) {
    EXPECT_TRUE(GetAlertNames().empty());
    Run(*c_, "INSERT INTO AlertData (AlertId, AlertName) VALUES (1, 'Disk full')");
    Run(*c_, "INSERT INTO AlertData (AlertId, AlertName) VALUES (2, 'Job''s end')");
    const std::vector<std::string> expected = {"Disk full", "Job's end"};
    EXPECT_EQ(GetAlertNames(), expected);
    EXPECT_EQ(SharedDatabase()->AdoOpenCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, JobLogTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

TEST_F(DbTest, StoredConnectionSettingsKeepNoPasswordInTheClear) {
    const std::string secret = "s3cr3t-Pa55";
    ASSERT_EQ(StoreProductConnectionSettings("Provider=PostgreSQL;Server=db1;Port=5432;"
                                             "Database=keelwise;User Id=sync;Password=" +
                                             secret),
              0);
    int hives = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder() / "registry")) {
        if (!entry.is_regular_file()) continue;
        ++hives;
        EXPECT_EQ(ReadText(entry.path()).find(secret), std::string::npos) << entry.path();
    }
    EXPECT_GT(hives, 0);
    const ProductConnectionSettings settings = ReadProductConnectionSettings();
    EXPECT_EQ(settings.password, secret);
    EXPECT_EQ(settings.connectionString.find(secret), std::string::npos);
    EXPECT_NE(settings.connectionString.find("User Id=sync"), std::string::npos);

    // Without settings: the host program's default database.
    ASSERT_EQ(StoreProductConnectionSettings(""), 0);
    ::setenv("XDG_DATA_HOME", "/var/tmp/xdg", 1);
    EXPECT_EQ(ReadProductConnectionSettings().connectionString,
              "Provider=SQLite;Data Source=/var/tmp/xdg/keelwise/keelwise.db");
    EXPECT_EQ(ReadProductConnectionSettings().password, "");
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace kor::testing
