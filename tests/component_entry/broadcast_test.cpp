// Broadcast messages on a private D-Bus session bus started for these tests: registered message
// numbers, private message windows receiving what any program broadcasts, and the options
// object's answer to the alert tool's "KOR_MapiUserUpdateMsg".
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/broadcast/private_window.h"
#include "platform/winui/application.h"
#include "ui/options_window_fixture.h"

namespace kor::testing {
namespace {

// A session bus of the tests' own, for the whole program (the bus is chosen once per process).
class PrivateBus : public ::testing::Environment {
  public:
    // Sets QT_QPA_PLATFORM to offscreen only when it is unset (the third argument is 0), then
    // starts a forked session daemon and reads its address and process id from the pipe. Every
    // failure on the way leaves address_ empty, so Running() reports false and the broadcast tests
    // skip instead of failing.
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Both print options write to descriptor 1, so stdout carries two lines, which the reads
        // below take in order: the address first, then the process id.
        FILE* out = ::popen(
            "dbus-daemon --session --fork --nopidfile --print-address=1 "
            "--print-pid=1 2>/dev/null",
            "r");
        if (out == nullptr) return;
        char line[512];
        // fgets keeps the line break, and the environment variable must hold the bare address,
        // hence Trim.
        if (std::fgets(line, sizeof line, out) != nullptr) address_ = Trim(line);
        // atoi yields 0 for text it cannot parse, and TearDown then signals nothing.
        if (std::fgets(line, sizeof line, out) != nullptr) pid_ = std::atoi(line);
        ::pclose(out);
        // Overwrites any inherited session bus address, so every connection made later in this
        // process uses the private bus.
        if (!address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    void TearDown() override {
        // The guard matters: kill with a pid of 0 would signal the whole process group, including
        // the test program.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    static bool Running() { return !address_.empty(); }

  private:
    static std::string Trim(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    // Static so that the static Running() can answer from any test without holding the environment
    // object; pid_ is needed only by this instance's TearDown.
    static inline std::string address_;
    int pid_ = 0;
};

// Google Test takes ownership of the environment; kBus exists only so the registration runs during
// static initialization, before any test starts.
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

// One delivery as a handler saw it, stored so the checks can run after the wait.
struct Received {
    std::uint32_t message;
    std::int64_t wParam;
    std::int64_t lParam;
};

// Handles events until `done` holds or two seconds have passed.
template <class Done>
bool WaitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // done is checked before the deadline, so a condition that already holds returns true without
    // waiting.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        // Event delivery is polled in 20 ms steps, so done is re-checked between steps until the
        // two-second deadline.
        kw::WaitForEvents(std::chrono::milliseconds(20));
        kw::ProcessPendingEvents();
    }
    return true;
}

TEST(RegisteredMessagesTest, OneNumberPerNameWithoutRegardToCase) {
    // Registered numbers must fall in 0xC000 to 0xFFFF, the same name in any case maps to one
    // number, a different name gets a different one, and the empty name is refused with 0.
    const std::uint32_t alerts = kw::RegisterWindowMessage("KOR_MapiUserUpdateMsg");
    EXPECT_GE(alerts, 0xC000u);
    EXPECT_LE(alerts, 0xFFFFu);
    EXPECT_EQ(kw::RegisterWindowMessage("kor_mapiuserupdatemsg"), alerts);
    const std::uint32_t other = kw::RegisterWindowMessage("KOR_SomethingElse");
    EXPECT_NE(other, alerts);
    EXPECT_GE(other, 0xC000u);
    EXPECT_EQ(kw::RegisterWindowMessage(""), 0u);
}

class BroadcastTest : public OptionsWindowTest {
  protected:
    void SetUp() override {
        // Skips before the base SetUp, so no options fixture state is built when no bus could be
        // started.
        if (!PrivateBus::Running()) GTEST_SKIP() << "no dbus-daemon to start a session bus";
        OptionsWindowTest::SetUp();
    }
};

TEST_F(BroadcastTest, EveryWindowReceivesBroadcastsWithTheirNumbersUntilClosed) {
    kw::PrivateMessageWindow first;
    kw::PrivateMessageWindow second;
    ASSERT_TRUE(first.Listening());
    ASSERT_TRUE(second.Listening());
    EXPECT_NE(first.hWnd(), second.hWnd());
    std::vector<Received> atFirst;
    std::vector<Received> atSecond;
    first.WndMessage = [&](std::int32_t hWnd, std::uint32_t message, std::int64_t w, std::int64_t l,
                           std::int64_t&, bool&) {
        // The window handle passed to the handler must be the receiving window's own.
        EXPECT_EQ(hWnd, first.hWnd());
        atFirst.push_back({message, w, l});
    };
    second.WndMessage = [&](std::int32_t, std::uint32_t message, std::int64_t w, std::int64_t l,
                            std::int64_t&, bool&) {
        atSecond.push_back({message, w, l});
        // The exception must not escape the event loop: the test goes on and later expects exactly
        // one delivery at the second window.
        throw std::runtime_error("a failing handler never breaks the program");
    };

    // Signed values (5 and -7) check that both parameters arrive unchanged, sign included.
    ASSERT_TRUE(kw::BroadcastMessage("KOR_MapiUserUpdateMsg", 5, -7));
    ASSERT_TRUE(WaitFor([&] { return !atFirst.empty() && !atSecond.empty(); }));
    EXPECT_EQ(atFirst.front().message, kw::RegisterWindowMessage("KOR_MapiUserUpdateMsg"));
    EXPECT_EQ(atFirst.front().wParam, 5);
    EXPECT_EQ(atFirst.front().lParam, -7);
    EXPECT_EQ(atSecond.front().message, atFirst.front().message);

    // Once closed, the second window must stop receiving, while the first still gets the next
    // broadcast.
    second.Close();
    EXPECT_FALSE(second.Listening());
    ASSERT_TRUE(kw::BroadcastMessage("KOR_Other", 1, 2));
    ASSERT_TRUE(WaitFor([&] { return atFirst.size() == 2; }));
    EXPECT_EQ(atFirst.back().message, kw::RegisterWindowMessage("KOR_Other"));
    // Extra processing after the first window's delivery gives a late delivery to the closed
    // window a chance to show up.
    kw::ProcessPendingEvents(50);
    EXPECT_EQ(atSecond.size(), 1u);
}

TEST_F(BroadcastTest, AlertsChangedRereadsTheAlertNamesAndRebuildsTheAlertsTab) {
    KORSyncOptions options;
    // The options object has its private window listening before any form is shown.
    ASSERT_NE(options.PrivWnd(), nullptr);
    ASSERT_TRUE(options.PrivWnd()->Listening());
    // The row exists before the form opens, so the alerts tab first reads one name.
    connection_->Execute("INSERT INTO AlertData (AlertId, AlertName) VALUES (1, 'Disk full')",
                         nullptr, kw::ado::adExecuteNoRecords);
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        form.TabStrip.SelectTab("Alerts");
        ASSERT_EQ(form.LastPropGroup, "Alerts");
        kw::ComboBox& names = form.comboProperty(1);
        // One alert gives two entries; the alert name sits at index 1.
        ASSERT_EQ(names.ListCount(), 2);
        EXPECT_EQ(names.List(1), "Disk full");

        // The alert tool defines another alert.
        connection_->Execute("INSERT INTO AlertData (AlertId, AlertName) VALUES (2, 'Weekend')",
                             nullptr, kw::ado::adExecuteNoRecords);
        // Another message changes nothing: the names read before stay.
        ASSERT_TRUE(kw::BroadcastMessage("KOR_NotForTheEditor"));
        kw::ProcessPendingEvents(100);
        // A condition that never holds makes WaitFor run the full two seconds, a fixed pause that
        // lets the unrelated broadcast be handled.
        WaitFor([] { return false; });  // let the broadcast arrive
        // Still two entries: only the alert tool's message triggers a reread.
        EXPECT_EQ(names.ListCount(), 2);

        // The alert tool's announcement: the tab on show lists the names as they are now.
        ASSERT_TRUE(kw::BroadcastMessage("KOR_MapiUserUpdateMsg"));
        // The reread picks up the row inserted after the tab was first filled, giving three
        // entries.
        EXPECT_TRUE(WaitFor([&] { return names.ListCount() == 3; }));
        EXPECT_EQ(names.List(2), "Weekend");
        // Rebuilding the tab keeps the alerts group selected.
        EXPECT_EQ(form.LastPropGroup, "Alerts");
        form.Unload();
    });
    // No message box may have been shown during the whole run.
    EXPECT_TRUE(boxes->shown.empty());
}

}  // namespace
}  // namespace kor::testing
