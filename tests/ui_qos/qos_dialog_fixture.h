// The fixture of the QoS dialog tests: the dialog's owner that records what it is handed, the
// options window's fixture with the component's messages and help, and the printing of flow values
// and definitions in failures.
#pragma once

#include <QAccessible>
#include <QTest>
#include <ostream>
#include <string>
#include <vector>

#include "component/option_samples.h"
#include "component/priority_qos.h"
#include "locale/catalogue.h"
#include "platform/winui/help_viewer.h"
#include "ui/options_window_fixture.h"
#include "ui/qos/fqos_settings.h"
#include "ui/window_routines.h"
#include "ui/window_services.h"
#include "ui_qos/qos_test_support.h"

namespace kor {

// Failures print the fields by name.
inline void PrintTo(const PriorityQosValues& v, std::ostream* os) {
    *os << "{PriorityID " << v.PriorityID << ", UseQOS " << v.UseQOS << ", TokenRate "
        << v.TokenRate << ", TokenBucketSize " << v.TokenBucketSize << ", PeakBandwidth "
        << v.PeakBandwidth << ", Latency " << v.Latency << ", DelayVariation " << v.DelayVariation
        << ", ServiceType " << v.ServiceType << ", MaxSduSize " << v.MaxSduSize
        << ", MinPolicedSize " << v.MinPolicedSize << "}";
}
inline void PrintTo(const PriorityDefinition& d, std::ostream* os) {
    *os << "{" << d.PriorityName << " " << d.PriorityID << " task " << d.TaskPriority << " delay "
        << d.EventDelay.value << " load " << d.MaxNetLoad << " flags " << d.Flags << " flow ";
    PrintTo(QosValuesOf(d), os);
    *os << "}";
}

namespace testing {

// The dialog's owner in the tests: records what it is handed and answers as told.
class RecordingOwner : public PriorityQosOwner {
  public:
    bool ApplyPriorityQOS(const PriorityQosValues& Values) override {
        applied.push_back(Values);
        return answer;
    }
    std::vector<PriorityQosValues> applied;
    bool answer = true;
};

// Its key and flow fields, as the dialog edits them.
inline PriorityQosValues Distinct() {
    return QosValuesOf(SamplePriority(7, "Distinct"));
}

inline std::string AccessibleName(const kw::Control& control) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(W(control));
    return face != nullptr ? face->text(QAccessible::Name).toStdString() : std::string();
}

class QosDialogTest : public OptionsWindowTest {
  protected:
    void SetUp() override {
        OptionsWindowTest::SetUp();
        LoadComponentMessages();
    }
    void TearDown() override {
        kw::CloseHelpViewer();
        ComponentHelpFile().clear();
        OptionsWindowTest::TearDown();
    }

    static void UseLocale(const std::string& name) {
        kw::SetUserLocale(name);
        KOR_LocaleReload();
    }

    // Fills the dialog from `values` and shows it as the active window.
    void Open(FQOSSettings& dialog, const PriorityQosValues& values) {
        ASSERT_TRUE(dialog.InitFromPriority(values, &owner_));
        dialog.Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(kw::WidgetOf(dialog)));
    }

    RecordingOwner owner_;
};

}  // namespace testing
}  // namespace kor
