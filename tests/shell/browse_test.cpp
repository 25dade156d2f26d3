// The browse dialogs on Qt's offscreen platform: the computer browser with a scripted list of
// computers (some found at once, one later), picking, typing, cancelling; the real Avahi source on
// a machine whose system bus has no daemon; the folder chooser.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "locale/catalogue.h"
#include "platform/winui/application.h"
#include "platform/winui/form.h"
#include "platform/winui/qt_access.h"
#include "shell/browse_computer_form.h"
#include "shell/computer_list.h"
#include "shell/kor_browse.h"
#include "support/while_shown.h"

namespace kor {
namespace {

// Computers given at once, and one more found a little later.
class ScriptedComputers : public ComputerListSource {
  public:
    ScriptedComputers(std::vector<std::string> now, std::string later, bool available = true)
        : now_(std::move(now)), later_(std::move(later)), available_(available) {}
    bool Available() override { return available_; }
    bool Start(Found found) override {
        // When the source is unavailable, nothing is reported and no timer is armed, so the caller
        // learns of the failure only through the return value.
        if (!available_) return false;
        found_ = std::move(found);
        // Each name is passed on as given, so the fixture's "mercury" and "Mercury" reach the
        // dialog as two reports; the first test expects them to appear as a single row.
        for (const std::string& name : now_) found_(name);
        if (!later_.empty()) {
            // guard_ is the timer's context object: if this source is destroyed before 30 ms pass,
            // Qt drops the pending call instead of running it on a dead object.
            QTimer::singleShot(30, &guard_, [this] {
                // Stop may have cleared found_ before the timer fires, and then the late name is
                // dropped.
                if (found_) found_(later_);
            });
        }
        return true;
    }
    // Clearing the callback is what stops the pending "mars" report from reaching a closed dialog.
    void Stop() override { found_ = nullptr; }

  private:
    std::vector<std::string> now_;
    std::string later_;
    bool available_;
    Found found_;
    QObject guard_;
};

class BrowseTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The last argument 0 keeps any platform the caller already chose.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        kw::EnsureApplication();
        KOR_LoadMessages();
    }
    void SetUp() override {
        // Each test gets a fresh source through the factory: four names at once, with one
        // case-duplicate, and "mars" 30 ms later.
        SetComputerListFactory([] {
            return std::make_unique<ScriptedComputers>(
                std::vector<std::string>{"mercury", "venus", "Mercury", "earth"}, "mars");
        });
    }
    // An empty factory undoes the scripted source, so tests outside this fixture do not see it.
    void TearDown() override { SetComputerListFactory({}); }

    // Runs `act` on the computer browser once it shows; gives up (Cancel) after 10 s.
    static std::string BrowseComputer(const std::function<void(FBrowseComputer&)>& act,
                                      const std::string& title = "Select the proxy") {
        std::string chosen;
        // find answers only an active, visible browser; giveUp presses Cancel; open blocks in
        // KOR_BrowseComputer until the dialog closes, and act runs from the modal loop's timer in
        // between.
        const kwtest::ModalOutcome run = kwtest::WhileShown(
            [] {
                auto* dialog = dynamic_cast<FBrowseComputer*>(kw::Screen().ActiveForm());
                return dialog != nullptr && dialog->Visible() ? dialog : nullptr;
            },
            act,
            [] {
                if (auto* dialog = dynamic_cast<FBrowseComputer*>(kw::Screen().ActiveForm())) {
                    dialog->cmdCancel.PerformClick();
                }
            },
            [&] { chosen = KOR_BrowseComputer(nullptr, title); });
        // acted stays false when find never answered within the 10 s limit, and chosen is then
        // whatever the cancelled dialog returned.
        EXPECT_TRUE(run.acted) << "the dialog never showed";
        return chosen;
    }

    static std::vector<std::string> Listed(FBrowseComputer& dialog) {
        std::vector<std::string> names;
        // The list's item indices start at 1, so the loop runs from 1 to ItemCount inclusive.
        for (int i = 1; i <= dialog.lstComputers.ItemCount(); ++i) {
            names.push_back(dialog.lstComputers.ItemText(i));
        }
        return names;
    }

    // Waits (handling events) until the condition holds, for at most 5 s.
    static bool WaitFor(const std::function<bool()>& condition) {
        // 500 waits of 10 ms give the 5 s limit, and qWait processes events so that the 30 ms
        // "mars" timer can fire; the final check decides the result.
        for (int i = 0; i < 500 && !condition(); ++i) QTest::qWait(10);
        return condition();
    }
};

TEST_F(BrowseTest, ListsEachComputerOnceAndPickingOneChoosesIt) {
    std::vector<std::string> listed;
    const std::string chosen = BrowseComputer([&](FBrowseComputer& dialog) {
        EXPECT_EQ(dialog.lblInstruction.Caption(), "Select the proxy");
        EXPECT_EQ(dialog.Caption(), KOR_Message(2480));
        // Four rows appear only after the delayed "mars" has arrived, and only once "Mercury" has
        // been merged with "mercury".
        ASSERT_TRUE(WaitFor([&] { return dialog.lstComputers.ItemCount() == 4; }));
        listed = Listed(dialog);
        // Pick "venus" with the mouse, as a user does.
        QWidget* list = kw::WidgetOf(dialog.lstComputers);
        auto* tree = qobject_cast<QAbstractItemView*>(list);
        ASSERT_NE(tree, nullptr);
        // The model counts rows from 0, and the list is sorted: earth 0, mars 1, mercury 2, venus
        // 3, so row 3 is "venus".
        const QModelIndex venus = tree->model()->index(3, 0);
        // The click is at the row's centre in viewport coordinates, the same place a real mouse
        // click would land.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualRect(venus).center());
        // Picking a row fills the name box, and OK then returns the name box's text.
        EXPECT_EQ(dialog.txtName.Text(), "venus");
        dialog.cmdOK.PerformClick();
    });
    EXPECT_EQ(listed, (std::vector<std::string>{"earth", "mars", "mercury", "venus"}));
    EXPECT_EQ(chosen, "venus");
}

TEST_F(BrowseTest, ATypedNameIsChosenTrimmed) {
    const std::string chosen = BrowseComputer([](FBrowseComputer& dialog) {
        dialog.txtName.SetFocus();
        // The leading and trailing spaces are typed on purpose, so the expected "proxy-01" shows
        // that the name is trimmed.
        QTest::keyClicks(kw::WidgetOf(dialog.txtName), "  proxy-01 ");
        QTest::keyClick(kw::WidgetOf(dialog.txtName), Qt::Key_Return);  // the default button
    });
    EXPECT_EQ(chosen, "proxy-01");
}

TEST_F(BrowseTest, CancelAndEscapeGiveAnEmptyName) {
    EXPECT_EQ(BrowseComputer([](FBrowseComputer& dialog) {
                  dialog.txtName.SetText("typed");
                  // A name typed before Cancel must still give an empty result.
                  dialog.cmdCancel.PerformClick();
              }),
              "");
    EXPECT_EQ(BrowseComputer([](FBrowseComputer& dialog) {
                  dialog.txtName.SetText("typed");
                  dialog.txtName.SetFocus();
                  // Escape in the name box closes the dialog the same way as Cancel.
                  QTest::keyClick(kw::WidgetOf(dialog.txtName), Qt::Key_Escape);
              }),
              "");
    // OK with nothing typed and nothing chosen.
    EXPECT_EQ(BrowseComputer([](FBrowseComputer& dialog) { dialog.cmdOK.PerformClick(); }), "");
}

TEST_F(BrowseTest, TheListAndNameBoxAreNamedByTheirCaptions) {
    BrowseComputer([](FBrowseComputer& dialog) {
        // The expected names are the captions of the labels above the list and the name box.
        EXPECT_EQ(dialog.lstComputers.AccessibleName(), "Computers on the network:");
        EXPECT_EQ(dialog.txtName.AccessibleName(), "Computer name:");
        dialog.cmdCancel.PerformClick();
    });
}

TEST_F(BrowseTest, BrowsingIsAvailableWhenTheSourceAnswers) {
    // The fixture's scripted source is available at this point.
    EXPECT_TRUE(NetworkBrowsingAvailable());
    SetComputerListFactory(
        [] { return std::make_unique<ScriptedComputers>(std::vector<std::string>{}, "", false); });
    // Replacing the factory takes effect at once, and the answer follows the new source's
    // Available.
    EXPECT_FALSE(NetworkBrowsingAvailable());
}

TEST(AvahiComputerList, WithoutTheDaemonBrowsingIsNotAvailable) {
    // A system bus that does not exist: the daemon cannot answer.
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The old value is copied into a string because the pointer from getenv may not survive the
    // setenv that follows.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/keelwise-test-bus", 1);
    std::unique_ptr<ComputerListSource> avahi = MakeAvahiComputerList();
    EXPECT_FALSE(avahi->Available());
    bool reported = false;
    // Start must fail at once and never call the callback.
    EXPECT_FALSE(avahi->Start([&](const std::string&) { reported = true; }));
    avahi->Stop();
    EXPECT_FALSE(reported);
    // Even with the factory cleared, no browsing is expected on this bus.
    SetComputerListFactory({});
    EXPECT_FALSE(NetworkBrowsingAvailable());
    // The caller's bus address is put back, or removed if there was none, so later tests see the
    // environment as it was before.
    if (saved) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", saved->c_str(), 1);
    } else {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

// Runs `act` on the folder chooser once it shows; gives up (Cancel) after 10 s.
std::string BrowseFolder(const std::function<void(QFileDialog&)>& act, kw::Form* owner = nullptr) {
    // Only a QFileDialog that is the active modal widget counts, so WhileShown keeps polling until
    // the chooser is up.
    const auto chooser = [] {
        return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    };
    std::string chosen;
    const kwtest::ModalOutcome run = kwtest::WhileShown(
        chooser, act,
        [&] {
            // reject closes the chooser as a cancel would.
            if (QFileDialog* dialog = chooser()) dialog->reject();
        },
        [&] { chosen = KOR_BrowseFolder(owner, "Choose the folder"); });
    EXPECT_TRUE(run.acted);
    return chosen;
}

TEST(BrowseFolder, GivesTheChosenFolderOrNothingWhenCancelled) {
    // This test is outside the fixture, so it prepares the offscreen application itself.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kw::EnsureApplication();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kor_browse_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "target");
    std::string title;
    const std::string chosen = BrowseFolder([&](QFileDialog& dialog) {
        title = dialog.windowTitle().toStdString();
        dialog.setDirectory(QString::fromStdString(folder.string()));
        dialog.selectFile(QString::fromStdString((folder / "target").string()));
        // Accepting with "target" selected must return that folder's path.
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(title, "Choose the folder");
    // Comparing paths rather than strings avoids false failures from formatting differences in the
    // returned text.
    EXPECT_EQ(std::filesystem::path(chosen), folder / "target");

    kw::Form owner("FOwner");
    owner.Show();
    // A shown owner form must not change the result of a cancel.
    EXPECT_EQ(BrowseFolder([](QFileDialog& dialog) { dialog.reject(); }, &owner), "");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kor
