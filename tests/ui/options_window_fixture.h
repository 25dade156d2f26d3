// Fixture of the options window tests: scratch hives, a real SQLite product database, recorded
// message boxes (the diagnostics fixture's scripted responder), the offscreen Qt application, a
// host form that records its callbacks, a way to act on the modal window while Initialize
// waits for it to close, and the section the help window shows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component/sync_options.h"
#include "component/sync_options_fixture.h"
#include "db/ado_utility.h"
#include "platform/ado/connection.h"
#include "platform/ado/connection_object.h"
#include "platform/ado/schema.h"
#include "platform/winui/application.h"
#include "platform/winui/qt_access.h"
#include "support/while_shown.h"
#include "ui/fsync_options.h"

namespace kor::testing {

// A host form that records every call of its close callback.
class RecordingHostForm : public kw::DispatchObject {
  public:
    struct Call {
        kw::Variant valueChanged;
        kw::Variant optionArray;
    };
    RecordingHostForm() {
        RegisterMethod("SyncOpts_PropertyFormClosed", [this](std::vector<kw::Variant>& args) {
            calls.push_back({args.at(0), args.at(1)});
            return kw::Variant();
        });
    }
    std::vector<Call> calls;
};

// The section the help window shows ("" when no help window is open).
inline std::string ShownHelpSection() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() != "kwHelpWindow" || !top->isVisible()) continue;
        auto* browser = top->findChild<QTextBrowser*>("kwHelpBrowser");
        if (browser != nullptr) return browser->source().fragment().toStdString();
    }
    return {};
}

class OptionsWindowTest : public SyncOptionsTest {
  protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        kw::EnsureApplication();
    }

    void SetUp() override {
        SyncOptionsTest::SetUp();
        connection_ = std::make_shared<kw::ado::Connection>();
        connection_->Open("Provider=SQLite;Data Source=" + (folder() / "keelwise.db").string() +
                          ";Create=yes");
        kw::ado::CreateProductSchema(*connection_);
        host_ = std::make_shared<RecordingHostForm>();
        UpdatingControls() = 0;
        // Each test reads the alert names of its own database.
        AlertNames().reset();
    }

    void TearDown() override {
        SetSharedDatabase(nullptr);
        connection_.reset();
        UpdatingControls() = 0;
        AlertNames().reset();
        SyncOptionsTest::TearDown();
    }

    kw::Variant Connection() const { return kw::ado::ConnectionVariant(connection_); }
    kw::Variant Host() const { return kw::Variant(std::shared_ptr<kw::Dispatch>(host_)); }

    // Calls Initialize and runs `whileOpen` once the window shows. Should the window still be
    // open 10 s later, it is unloaded (and the test fails), so that no test hangs.
    void RunWindow(KORSyncOptions& options, const kw::Variant& parentForm,
                   const std::function<void(FSyncOptions&)>& whileOpen,
                   const std::string& helpFile = {}) {
        const kwtest::ModalOutcome run = kwtest::WhileShown(
            [&] {
                FSyncOptions* form = options.PropertyForm();
                return form != nullptr && form->Visible() ? form : nullptr;
            },
            whileOpen,
            [&] {
                if (FSyncOptions* form = options.PropertyForm()) {
                    SyncOptions().array()[9] = kw::Variant(false);
                    options.SetValidator({});
                    form->Unload();
                }
            },
            [&] { options.Initialize(Connection(), helpFile, 0, parentForm); }, 5);
        EXPECT_TRUE(run.acted) << "the window never showed";
        EXPECT_FALSE(run.timedOut) << "the window was still open after 10 s";
    }

    // Clicks the middle of a tab where the strip draws it, through the window as the user's
    // mouse does, so that the window's check of the page on show takes part before the strip
    // sees the click. With several rows the strip draws its tabs itself; the tab's place comes
    // from the strip, in twips.
    static void ClickTab(FSyncOptions& form, int position) {
        const kw::TabStrip& strip = form.TabStrip;
        ASSERT_GE(position, 1);
        ASSERT_LE(position, strip.TabCount());
        const QPoint at(kw::TwipsToPixelsX(strip.TabLeft(position) + strip.TabWidth(position) / 2),
                        kw::TwipsToPixelsY(strip.TabTop(position) + strip.TabHeight(position) / 2));
        QWidget* widget = kw::WidgetOf(strip);
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->rect().contains(at)) << "tab " << position << " lies outside the strip";
        QWidget* window = widget->window();
        ASSERT_NE(window->windowHandle(), nullptr);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
    }

    std::shared_ptr<kw::ado::Connection> connection_;
    std::shared_ptr<RecordingHostForm> host_;
};

}  // namespace kor::testing
