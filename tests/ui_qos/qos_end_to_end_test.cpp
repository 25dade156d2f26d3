// End to end: the QoS dialog opened with the Priorities tab's QoS button in the options window,
// applied, and stored in the product database by OK.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "locale/catalogue.h"
#include "platform/ado/recordset.h"
#include "ui/options_window_fixture.h"
#include "ui/qos/fqos_settings.h"
#include "ui_qos/qos_test_support.h"

namespace kor::testing {
namespace {

class QosEndToEndTest : public OptionsWindowTest {
  protected:
    void Sql(const std::string& text) {
        connection_->Execute(text, nullptr, kw::ado::adExecuteNoRecords);
    }

    // UseQOS and the eight flow columns of one stored definition, in table order.
    std::vector<std::int32_t> FlowRow(std::int32_t priorityId) {
        std::shared_ptr<kw::ado::Recordset> rows = connection_->Execute(
            "SELECT UseQOS, TokenRate, TokenBucketSize, PeakBandwidth, Latency, DelayVariation, "
            "ServiceType, MaxSduSize, MinPolicedSize FROM PriorityDefinitions WHERE PriorityID = " +
            std::to_string(priorityId));
        std::vector<std::int32_t> values;
        if (!rows || rows->Eof()) return values;
        for (int i = 0; i < 9; ++i) values.push_back(rows->Fields().Item(i).Value().toLong());
        return values;
    }

    // Acts on the QoS dialog as soon as it is the active window (it is modal: the click that
    // opened it returns only once it is closed).
    static void WhenQosDialogUp(std::function<void(FQOSSettings&)> act) {
        auto* timer = new QTimer(qApp);  // removes itself once it has acted
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            auto* dialog = dynamic_cast<FQOSSettings*>(kw::Screen().ActiveForm());
            if (dialog == nullptr || QApplication::focusWidget() == nullptr) return;
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        });
        timer->start();
    }
};

TEST_F(QosEndToEndTest, QosSettingsAppliedOnThePrioritiesTabAreStoredByOK) {
    Sql("INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('DefaultPriorityId', 2)");
    Sql("INSERT INTO PriorityDefinitions (PriorityID, PriorityName, TaskPriority, EventDelay, "
        "MaxNetLoad, UseQOS, TokenRate, TokenBucketSize, PeakBandwidth, Latency, DelayVariation, "
        "ServiceType, MaxSduSize, MinPolicedSize, LastAlter, LastAlterUser, Flags) VALUES "
        "(1, 'Urgent', 128, '00:00:05', 100, 0, 81920, 8192, 81920, -1, -1, 2, -1, -1, "
        "'2026-11-02 09:15:00', 'mara', 0), "
        "(2, 'Standard', 32, '00:00:30', 75, 0, 81920, 8192, 81920, -1, -1, 2, -1, -1, "
        "'2026-11-02 09:15:00', 'mara', 0)");
    const std::vector<std::int32_t> untouched = FlowRow(1);
    ASSERT_EQ(untouched.size(), 9u);

    KORSyncOptions options;
    bool applied = false;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        form.TabStrip.SelectTab("Priorities");
        ASSERT_EQ(options.Options().CurrentPriority, 2);  // the default definition is on show
        WhenQosDialogUp([&](FQOSSettings& dialog) {
            dialog.chkEnableQOS.SetFocus();
            Key(Qt::Key_Space);
            TypeInto(dialog.txtTokenRate, "1,310,720");
            TypeInto(dialog.txtTokenBucketSize, "16384");
            TypeInto(dialog.txtPeakBandwidth, "2621440");
            TypeInto(dialog.txtLatency, "50000");
            TypeInto(dialog.txtDelayVariation, "(USE DEFAULT)");
            TypeInto(dialog.txtMaxSduSize, "1500.5");
            TypeInto(dialog.txtMinPolicedSize, "64");
            dialog.comboServiceType.SetFocus();
            Key(Qt::Key_End);  // guaranteed
            Key(Qt::Key_Return);
            applied = !dialog.Visible();
        });
        Click(form.cmdProperty(2));
        EXPECT_TRUE(applied) << "the QoS dialog did not close by Apply";
        EXPECT_TRUE(form.cmdApply.Enabled());  // the definition now differs from the stored one
        Click(form.cmdOK);
    });
    EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front().text;
    EXPECT_EQ(options.PropertyForm(), nullptr);
    EXPECT_EQ(FlowRow(2), (std::vector<std::int32_t>{-1, 1310720, 16384, 2621440, 50000, -1, 3,
                                                     1500, 64}));
    EXPECT_EQ(FlowRow(1), untouched);
}

}  // namespace
}  // namespace kor::testing
