// The QoS dialog opened from the options state, as the Priorities tab opens it: Apply writes the
// flow fields into the current definition only, Cancel leaves it as it was, a new definition opens
// with the defaults, and nothing opens without a definition.
#include <QApplication>
#include <QTest>
#include <exception>
#include <functional>

#include "component/priority_qos.h"
#include "support/while_shown.h"
#include "ui_qos/qos_dialog_fixture.h"
#include "ui_qos/qos_test_support.h"

namespace kor::testing {
namespace {

// ---- Opening it from the options state ----

class EditPriorityQosTest : public QosDialogTest {
  protected:
    // Two definitions at positions 1 and 2, with position 2 current, let the tests edit "High" and
    // check that "Low" stays untouched. QosApplied starts at kTrue so each test can see whether
    // Apply or Cancel changes it.
    void SetUp() override {
        QosDialogTest::SetUp();
        OptionRecord& edited = options_.EditedOptions;
        edited.Priorities = {SamplePriority(1, "Low"), SamplePriority(2, "High")};
        edited.PriorityCount = 2;
        options_.CurrentPriority = 2;
        options_.QosApplied = kTrue;
    }

    // Runs `open` (which shows the dialog modally) and `whileOpen` once the dialog is the active
    // window. A dialog still open 10 s later is unloaded (and the test fails).
    bool RunDialog(const std::function<void()>& open,
                   const std::function<void(FQOSSettings&)>& whileOpen) {
        // Key needs a focused widget, so the dialog counts as shown only once it is the active,
        // visible form and some widget already has the focus.
        const auto shown = [] {
            auto* dialog = dynamic_cast<FQOSSettings*>(kw::Screen().ActiveForm());
            const bool ready = dialog != nullptr && dialog->Visible() &&
                               QApplication::focusWidget() != nullptr;
            return ready ? dialog : nullptr;
        };
        const kwtest::ModalOutcome run = kwtest::WhileShown(
            shown,
            [&](FQOSSettings& dialog) {
                // Without this catch an exception would leave the modal dialog open. Recording it
                // as a failure and unloading the dialog lets `open` return.
                try {
                    whileOpen(dialog);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "the dialog raised: " << e.what();
                    dialog.Unload();
                }
            },
            [] {
                // The dynamic_cast makes this do nothing when the dialog has already gone or
                // another form is active.
                if (auto* dialog = dynamic_cast<FQOSSettings*>(kw::Screen().ActiveForm())) {
                    dialog->Unload();
                }
            },
            open, 5);
        EXPECT_FALSE(run.timedOut) << "the dialog was still open after 10 s";
        // `acted` is false when `whileOpen` never ran, as in the test where no definition exists.
        return run.acted;
    }

    // Positions are 1-based like CurrentPriority, so position 2 is index 1. The reference lets a
    // test change a definition before opening the dialog on it.
    PriorityDefinition& Definition(int position) {
        return options_.EditedOptions.Priorities[static_cast<std::size_t>(position) - 1];
    }

    OptionsState options_;
};

// Opens on the current position 2. The latency box is left empty, which is stored as -1. Space
// toggles the box to clear, so UseQOS ends at 0, and Return applies.
TEST_F(EditPriorityQosTest, ApplyWritesTheFlowFieldsIntoTheCurrentDefinitionOnly) {
    const OptionRecord before = options_.EditedOptions;
    EXPECT_TRUE(RunDialog([&] { EditCurrentPriorityQOS(options_); },
                          [](FQOSSettings& d) {
                              EXPECT_EQ(d.Values().PriorityID, 2);
                              TypeInto(d.txtTokenRate, "65536");
                              TypeInto(d.txtLatency, "");
                              TypeInto(d.txtMinPolicedSize, "64");
                              // Home selects the first entry of the combo, which the expected
                              // definition below records as ServiceType 1.
                              d.comboServiceType.SetFocus();
                              Key(Qt::Key_Home);
                              d.chkEnableQOS.SetFocus();
                              Key(Qt::Key_Space);
                              Key(Qt::Key_Return);
                          }));
    // Starts from the old position-2 definition, so only the fields typed or toggled in the dialog
    // may differ.
    PriorityDefinition expected = before.Priorities[1];
    expected.UseQOS = 0;
    expected.TokenRate = 65536;
    expected.Latency = -1;
    expected.MinPolicedSize = 64;
    expected.ServiceType = 1;
    EXPECT_EQ(Definition(2), expected);
    EXPECT_EQ(Definition(1), before.Priorities[0]);
    EXPECT_EQ(options_.QosApplied, kTrue);
    // A default record here shows that Apply wrote into EditedOptions only and left StoredOptions
    // alone.
    EXPECT_EQ(options_.StoredOptions, OptionRecord());
}

TEST_F(EditPriorityQosTest, CancelLeavesTheDefinitionAsItWas) {
    const OptionRecord before = options_.EditedOptions;
    EXPECT_TRUE(RunDialog([&] { EditPriorityQOS(options_, Definition(2)); },
                          [](FQOSSettings& d) {
                              TypeInto(d.txtTokenRate, "65536");
                              // Tab moves the focus out of the box, so the typed value is left as
                              // a user leaves it before the toggle and Escape.
                              Key(Qt::Key_Tab);
                              d.chkEnableQOS.SetFocus();
                              Key(Qt::Key_Space);
                              Key(Qt::Key_Escape);
                          }));
    EXPECT_EQ(options_.EditedOptions, before);
    EXPECT_EQ(options_.QosApplied, kTrue);
}

// With QosApplied false, opening fills the flow fields with the defaults checked below. The
// defaults are written into the definition even though the dialog is then cancelled.
TEST_F(EditPriorityQosTest, ANewDefinitionOpensWithTheDefaultsWhichStayAfterCancel) {
    options_.QosApplied = kFalse;
    PriorityDefinition& definition = Definition(2);
    definition.UseQOS = 0;  // a box that is clear must show clear too
    EXPECT_TRUE(RunDialog([&] { EditPriorityQOS(options_, definition); },
                          [](FQOSSettings& d) {
                              // Every field that shows this message holds -1 in `expected` below.
                              const std::string use = KOR_Message(271);
                              EXPECT_EQ(d.txtTokenRate.Text(), "81920");
                              EXPECT_EQ(d.txtTokenBucketSize.Text(), "8192");
                              EXPECT_EQ(d.txtPeakBandwidth.Text(), "81920");
                              EXPECT_EQ(d.txtLatency.Text(), use);
                              EXPECT_EQ(d.txtDelayVariation.Text(), use);
                              EXPECT_EQ(d.txtMaxSduSize.Text(), use);
                              EXPECT_EQ(d.txtMinPolicedSize.Text(), use);
                              EXPECT_EQ(d.comboServiceType.ListIndex(), 2);
                              EXPECT_EQ(d.comboServiceType.Text(), KOR_Message(325));
                              EXPECT_EQ(d.chkEnableQOS.Value(), kw::check::Unchecked);
                              // The boxes follow the clear check box, so the token rate cannot be
                              // edited.
                              EXPECT_FALSE(d.txtTokenRate.Enabled());
                              d.cmdCancel.PerformClick();
                          }));
    // Built from SamplePriority rather than `before`, because only UseQOS was changed before
    // opening and every flow field was replaced by its default.
    PriorityDefinition expected = SamplePriority(2, "High");
    expected.UseQOS = 0;
    expected.TokenRate = 81920;
    expected.TokenBucketSize = 8192;
    expected.PeakBandwidth = 81920;
    expected.Latency = -1;
    expected.DelayVariation = -1;
    expected.ServiceType = 2;
    expected.MaxSduSize = -1;
    expected.MinPolicedSize = -1;
    EXPECT_EQ(definition, expected);
    EXPECT_EQ(options_.QosApplied, kFalse);

    // Applying them marks the flow fields as the user's.
    EXPECT_TRUE(RunDialog([&] { EditPriorityQOS(options_, definition); },
                          [](FQOSSettings&) { Key(Qt::Key_Return); }));
    EXPECT_EQ(definition, expected);
    EXPECT_EQ(options_.QosApplied, kTrue);
}

// 0, 3 and -1 all fall outside 1..PriorityCount (2). The dialog does not open, so RunDialog
// returns false, and ApplyPriorityQOS refuses and leaves the record alone.
TEST_F(EditPriorityQosTest, NothingOpensWithoutADefinitionAndApplyNeedsOne) {
    for (const std::int16_t position : {0, 3, -1}) {
        options_.CurrentPriority = position;
        const OptionRecord before = options_.EditedOptions;
        EXPECT_FALSE(RunDialog([&] { EditCurrentPriorityQOS(options_); }, [](FQOSSettings&) {}))
            << position;
        EXPECT_EQ(options_.EditedOptions, before);
        // The values are valid ones taken from position 1, so the refusal can only come from the
        // position.
        EXPECT_FALSE(ApplyPriorityQOS(options_, QosValuesOf(Definition(1)))) << position;
        EXPECT_EQ(options_.EditedOptions, before);
    }

    // A definition whose position went away while the dialog was open: Apply keeps it open.
    options_.CurrentPriority = 2;
    // The position is cleared while the dialog is open, so Return's apply fails and the dialog
    // stays visible until Cancel closes it.
    EXPECT_TRUE(RunDialog([&] { EditCurrentPriorityQOS(options_); },
                          [&](FQOSSettings& d) {
                              options_.CurrentPriority = 0;
                              Key(Qt::Key_Return);
                              EXPECT_TRUE(d.Visible());
                              d.cmdCancel.PerformClick();
                          }));
    // Still exactly what SetUp put there, because the failed apply wrote nothing.
    EXPECT_EQ(Definition(2), SamplePriority(2, "High"));
}

}  // namespace
}  // namespace kor::testing
