// Fixture of the editing tests on the real options window (offscreen Qt, keys and focus through
// QTest): a real SQLite product database with two priority definitions (the second the default)
// and one FTP profile, and the user's ways of typing, pressing and ticking.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "locale/catalogue.h"
#include "platform/ado/recordset.h"
#include "platform/automation/variant_array.h"
#include "platform/winui/application.h"
#include "platform/winui/qt_access.h"
#include "shell/computer_list.h"
#include "ui/options_window_fixture.h"

namespace kor::testing {

class EditWindowTest : public OptionsWindowTest {
  protected:
    void SetUp() override {
        OptionsWindowTest::SetUp();
        KOR_LoadMessages();
        // Two priorities (the second the default) and one FTP profile.
        Sql("INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('MaxJobs', 7), "
            "('RunMissedJobs', 2), ('RunMissedJobsMax', 90), ('PurgeLogInterval', 30), "
            "('DefaultPriorityId', 2), ('PriorityID', 2), ('FTPProfileID', 1)");
        Sql("INSERT INTO PriorityDefinitions (PriorityID, PriorityName, TaskPriority, EventDelay, "
            "MaxNetLoad, LastAlter, LastAlterUser) VALUES "
            "(1, 'Urgent', 128, '00:00:05', 100, '2026-11-02 09:15:00', 'mara'), "
            "(2, 'Standard', 32, '00:00:30', 75, '2026-11-02 09:15:00', 'mara')");
        Sql("INSERT INTO FtpProfiles (FtpProfileId, ProfileName, AccessMethod, ProxyName, "
            "LocalPort, RemotePort, Passive, UserIdDelimiter, PortDelimiter, ProxyBypass) VALUES "
            "(1, 'Head office', 2, 'proxy', 2121, 21, 0, '@', ':', '')");
    }
    void TearDown() override {
        SetComputerListFactory({});
        AlertNames().reset();
        OptionsWindowTest::TearDown();
    }

    void Sql(const std::string& text) {
        connection_->Execute(text, nullptr, kw::ado::adExecuteNoRecords);
    }
    std::string Scalar(const std::string& sql) {
        auto rs = connection_->Execute(sql);
        return rs->Eof() ? "(no row)" : rs->Fields().Item(0).Value().toString();
    }

    // Opens the window on `tab`, runs the body, closes without asking.
    void OnTab(const std::string& tab,
               const std::function<void(KORSyncOptions&, FSyncOptions&)>& body) {
        KORSyncOptions options;
        RunWindow(options, Host(), [&](FSyncOptions& form) {
            // Keys and focus reach a window that is active.
            QWidget* window = kw::WidgetOf(form);
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window, 5000));
            if (tab != "General") form.TabStrip.SelectTab(tab);
            EXPECT_EQ(form.LastPropGroup, tab);
            body(options, form);
            SyncOptions().array()[9] = kw::Variant(false);  // no close question
            form.Unload();
        });
    }

    // Types over the whole text of a box, as a user who tabbed into it does.
    static void TypeInto(kw::TextBox& box, const std::string& text) {
        box.SetFocus();
        box.SetSelStart(0);
        box.SetSelLength(static_cast<int>(box.Text().size()));
        QWidget* widget = kw::WidgetOf(box);
        if (text.empty()) {
            QTest::keyClick(widget, Qt::Key_Delete);
            return;
        }
        for (const QChar c : QString::fromStdString(text)) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(widget, c.toLatin1());
            } else {
                // A character no key of the test keyboard has arrives as an input method
                // delivers it.
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(widget, &commit);
            }
        }
    }
    static void Press(kw::Control& control, Qt::Key key) {
        QTest::keyClick(kw::WidgetOf(control), key);
    }
    // Ticks or clears a box with the space bar, with the focus on it.
    static void Toggle(kw::CheckBox& box) {
        box.SetFocus();
        Press(box, Qt::Key_Space);
    }

    // Chooses entry `index` of a drop-down list with the arrow keys, as a user does.
    static void PickEntry(kw::ComboBox& list, int index) {
        list.SetFocus();
        for (int guard = 0; list.ListIndex() < index && guard < 100; ++guard) {
            Press(list, Qt::Key_Down);
        }
        for (int guard = 0; list.ListIndex() > index && guard < 100; ++guard) {
            Press(list, Qt::Key_Up);
        }
        EXPECT_EQ(list.ListIndex(), index);
    }
    static void Click(kw::Control& control) {
        QTest::mouseClick(kw::WidgetOf(control), Qt::LeftButton);
    }

    // Every row of the product database's tables, as text: what "nothing stored" compares.
    std::string DatabaseDump() {
        std::string dump;
        for (const char* table :
             {"KOR_Control", "PriorityDefinitions", "FtpProfiles", "AlertData", "JobLog"}) {
            dump += std::string("[") + table + "]\n";
            auto rows = connection_->Execute(std::string("SELECT * FROM ") + table + " ORDER BY 1");
            for (; rows && !rows->Eof(); rows->MoveNext()) {
                kw::ado::Fields& fields = rows->Fields();
                for (int i = 0; i < fields.Count(); ++i) {
                    const kw::Variant& value = fields.Item(i).Value();
                    dump += (value.isNull() ? std::string("NULL") : value.toString()) + "|";
                }
                dump += "\n";
            }
        }
        return dump;
    }

    // The bytes of the user hive ("(no hive)" before anything was written).
    std::string HiveBytes() const {
        std::ifstream in(registry_.userHive(), std::ios::binary);
        if (!in) return "(no hive)";
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::string LastBoxText() const { return boxes->shown.empty() ? "" : boxes->shown.back().text; }
    std::string LastBoxTitle() const {
        return boxes->shown.empty() ? "" : boxes->shown.back().title;
    }
};

}  // namespace kor::testing
