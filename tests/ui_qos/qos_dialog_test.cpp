// The QoS dialog of a priority definition on Qt's offscreen platform, driven through its real
// widgets with QTest keys and focus changes: what each typed text gives (value, or message, title
// and focus) in an English and a German locale, the layout and tab order, the enabling by the
// check box, Apply and Cancel. Opening it from the options state: qos_from_options_test.cpp.
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <ostream>
#include <tuple>
#include <string>
#include <vector>

#include "component/priority_qos.h"
#include "locale/catalogue.h"
#include "platform/winui/help_viewer.h"
#include "ui/options_window_fixture.h"
#include "ui/qos/fqos_settings.h"
#include "ui_qos/qos_dialog_fixture.h"
#include "ui_qos/qos_test_support.h"
#include "ui/window_routines.h"
#include "ui/window_services.h"
#include "winui/winui_fixture.h"

namespace kor::testing {
namespace {

using V = PriorityQosValues;
using F = FQOSSettings;

// ---- Typed text -> stored value, or message, title and focus ----

struct FieldCase {
    // The locale is switched through UseLocale before each case's dialog is created, so one typed
    // text can be taken in one locale and refused in the other, as "1,5" is for txtMaxSduSize.
    const char* locale;
    // A pointer to a member of the dialog, so one table drives every box; NextAfter compares it
    // against its fixed order to find the control Tab should reach.
    kw::TextBox F::*box;
    // The member of the values that the box writes; it is read through dialog.Values() before and
    // after typing, so the test can check that a refused text leaves the earlier value in place.
    std::int32_t V::*field;
    const char* typed;
    std::int32_t stored;  // when accepted
    std::int32_t text;    // the message when refused (0: accepted)
    // Compared as KOR_Message(title) with the recorded box, like text. It is a message number, not
    // text, and is 0 for an accepted case.
    std::int32_t title;
};

// The control the focus reaches by Tab from each box.
kw::Control& NextAfter(FQOSSettings& d, kw::TextBox F::*box) {
    // These are the boxes in Tab order. txtMinPolicedSize is last, so the loop never matches it,
    // and it falls through to the service type list, which follows it in the layout test's Tab
    // order.
    kw::TextBox F::*const order[] = {&F::txtTokenRate,  &F::txtTokenBucketSize, &F::txtPeakBandwidth,
                                     &F::txtLatency,    &F::txtDelayVariation,  &F::txtMaxSduSize,
                                     &F::txtMinPolicedSize};
    // i + 1 stops one short of the end, so order[i + 1] always stays in range. The last box, or
    // one that is not listed, reaches the final return.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        if (order[i] == box) return d.*order[i + 1];
    }
    // Reached for txtMinPolicedSize (tab index 20). The labels at 21 and 22 take no focus, so Tab
    // reaches comboServiceType at 23.
    return d.comboServiceType;
}

// Each case gets a fresh dialog filled from Distinct(), so no typed text or stored value carries
// over from the case before. Tab and refusals alone must never reach the owner, which is checked
// once after the loop.
TEST_F(QosDialogTest, TypedTextsGiveTheirValueOrTheirMessageAndKeepTheFocus) {
    constexpr const char* en = "en_US.UTF-8";
    constexpr const char* de = "de_DE.UTF-8";
    // Worked rounding: "1.5" and "2.5" both give 2, because halves go to even, while "2.51" gives
    // 3. "2147483647.4" is refused even though it would round to the limit. "1,5" is refused in
    // English, although "1,310,720" is taken.
    const FieldCase cases[] = {
        // Empty boxes give the field's empty value.
        {en, &F::txtTokenRate, &V::TokenRate, "", 81920, 0, 0},
        {en, &F::txtTokenBucketSize, &V::TokenBucketSize, "", 8192, 0, 0},
        {en, &F::txtPeakBandwidth, &V::PeakBandwidth, "", 81920, 0, 0},
        {en, &F::txtLatency, &V::Latency, "", -1, 0, 0},
        {en, &F::txtDelayVariation, &V::DelayVariation, "   ", -1, 0, 0},
        {en, &F::txtMaxSduSize, &V::MaxSduSize, "", -1, 0, 0},
        {en, &F::txtMinPolicedSize, &V::MinPolicedSize, "", -1, 0, 0},
        // The use-default text in any case, in the four fields that offer it.
        {en, &F::txtLatency, &V::Latency, "(USE DEFAULT)", -1, 0, 0},
        {en, &F::txtDelayVariation, &V::DelayVariation, "(Use Default)", -1, 0, 0},
        {en, &F::txtMaxSduSize, &V::MaxSduSize, " (use default) ", -1, 0, 0},
        {en, &F::txtMinPolicedSize, &V::MinPolicedSize, "(use DEFAULT)", -1, 0, 0},
        {en, &F::txtTokenRate, &V::TokenRate, "(use default)", 0, 402, 403},
        {en, &F::txtPeakBandwidth, &V::PeakBandwidth, "(use default)", 0, 387, 388},
        // Numbers: the limits, fractions to the nearest, halves to even, blanks around.
        {en, &F::txtTokenRate, &V::TokenRate, "1", 1, 0, 0},
        {en, &F::txtTokenRate, &V::TokenRate, "2147483647", 2147483647, 0, 0},
        {en, &F::txtTokenRate, &V::TokenRate, "1,310,720", 1310720, 0, 0},
        {en, &F::txtMaxSduSize, &V::MaxSduSize, "1.5", 2, 0, 0},
        {en, &F::txtMaxSduSize, &V::MaxSduSize, "2.5", 2, 0, 0},
        {en, &F::txtMaxSduSize, &V::MaxSduSize, "2.51", 3, 0, 0},
        {en, &F::txtDelayVariation, &V::DelayVariation, "  250  ", 250, 0, 0},
        // Out of range: the field's message with the common title.
        {en, &F::txtTokenRate, &V::TokenRate, "0", 0, 404, 330},
        {en, &F::txtTokenRate, &V::TokenRate, "2147483648", 0, 404, 330},
        {en, &F::txtTokenRate, &V::TokenRate, "2147483647.4", 0, 404, 330},
        {en, &F::txtTokenBucketSize, &V::TokenBucketSize, "-5", 0, 400, 330},
        {en, &F::txtPeakBandwidth, &V::PeakBandwidth, "0", 0, 394, 330},
        {en, &F::txtLatency, &V::Latency, "-1", 0, 336, 330},
        {en, &F::txtLatency, &V::Latency, "1E400", 0, 336, 330},
        {en, &F::txtDelayVariation, &V::DelayVariation, "0", 0, 329, 330},
        {en, &F::txtMaxSduSize, &V::MaxSduSize, "0.5", 0, 340, 330},
        {en, &F::txtMinPolicedSize, &V::MinPolicedSize, "0", 0, 359, 330},
        // Not a number: each field's own message and title.
        {en, &F::txtTokenRate, &V::TokenRate, "fast", 0, 402, 403},
        {en, &F::txtTokenBucketSize, &V::TokenBucketSize, "8k", 0, 398, 399},
        {en, &F::txtPeakBandwidth, &V::PeakBandwidth, "abc", 0, 387, 388},
        {en, &F::txtLatency, &V::Latency, "soon", 0, 331, 332},
        {en, &F::txtDelayVariation, &V::DelayVariation, "x", 0, 327, 328},
        {en, &F::txtMaxSduSize, &V::MaxSduSize, "abc", 0, 337, 338},
        {en, &F::txtMinPolicedSize, &V::MinPolicedSize, "(use", 0, 341, 358},
        {en, &F::txtMaxSduSize, &V::MaxSduSize, "1,5", 0, 337, 338},
        // German rules: "," is the decimal separator, "." groups thousands.
        {de, &F::txtMaxSduSize, &V::MaxSduSize, "1,5", 2, 0, 0},
        {de, &F::txtMaxSduSize, &V::MaxSduSize, "2,5", 2, 0, 0},
        {de, &F::txtTokenRate, &V::TokenRate, "1.310.720", 1310720, 0, 0},
        {de, &F::txtTokenBucketSize, &V::TokenBucketSize, "", 8192, 0, 0},
        {de, &F::txtLatency, &V::Latency, "(USE DEFAULT)", -1, 0, 0},
        {de, &F::txtMaxSduSize, &V::MaxSduSize, "1.5", 0, 337, 338},
        {de, &F::txtTokenRate, &V::TokenRate, "0,4", 0, 404, 330},
        {de, &F::txtTokenRate, &V::TokenRate, "2.147.483.648", 0, 404, 330},
        {de, &F::txtPeakBandwidth, &V::PeakBandwidth, "viel", 0, 387, 388},
    };
    for (const FieldCase& c : cases) {
        // The locale must be set before the dialog is created and opened, so that the typed text
        // is read with this case's rules.
        UseLocale(c.locale);
        // The recording message box service is shared by all cases, so it is emptied for each one;
        // a refusal below must then record exactly one box.
        boxes->shown.clear();
        FQOSSettings dialog;
        // Bound through the pointer to member, so box is the dialog's own control, and its text
        // and focus can be checked directly.
        kw::TextBox& box = dialog.*c.box;
        SCOPED_TRACE(std::string(c.locale) + " " + box.Name() + " <" + c.typed + ">");
        Open(dialog, Distinct());
        // Taken after Open, so this is Distinct()'s value for the field, which is the value a
        // refusal must leave unchanged.
        const std::int32_t before = dialog.Values().*c.field;
        TypeInto(box, c.typed);
        // Leaving the box by Tab is what makes the dialog check the text: it either stores the
        // value and moves on, or shows one message and keeps the focus.
        Key(Qt::Key_Tab);

        if (c.text == 0) {
            // gtest evaluates the streamed message only when the check fails, that is when shown
            // is not empty, so front() is valid whenever it runs.
            EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front().text;
            EXPECT_EQ(dialog.Values().*c.field, c.stored);
            // Accepted text lets Tab go on to the control that NextAfter gives for this box.
            EXPECT_EQ(dialog.ActiveControl(), &NextAfter(dialog, c.box));
        } else {
            // ASSERT ends the case on any count other than one, so the indexing of shown[0] below
            // is reached only with exactly one recorded box.
            ASSERT_EQ(boxes->shown.size(), 1u);
            EXPECT_EQ(boxes->shown[0].text, KOR_Message(c.text));
            EXPECT_EQ(boxes->shown[0].title, KOR_Message(c.title));
            // Every refusal, whether out of range or not a number, is shown with this same style
            // value.
            EXPECT_EQ(boxes->shown[0].style, 48);
            // On refusal, the stored field, the active control, the real widget focus and the
            // typed text all stay as they were, so the user can correct the text in place.
            EXPECT_EQ(dialog.Values().*c.field, before);
            EXPECT_EQ(dialog.ActiveControl(), &box);
            EXPECT_TRUE(W(box)->hasFocus());
            EXPECT_EQ(box.Text(), c.typed);
        }
        // No other field moved.
        V expected = Distinct();
        // Only an accepted case changes its own field. Comparing the whole struct then proves that
        // no other field moved, in either outcome.
        if (c.text == 0) expected.*c.field = c.stored;
        EXPECT_EQ(dialog.Values(), expected);
        dialog.Unload();
    }
    // Neither Tab nor a refusal hands values to the owner; only Apply does, as the Apply tests
    // show.
    EXPECT_TRUE(owner_.applied.empty());
}

// A refused box is checked again on every attempt to leave it, whether by Tab or by a focus change
// made from code, and each attempt shows a new message.
TEST_F(QosDialogTest, AFieldRefusedTwiceIsTakenOnceCorrected) {
    FQOSSettings dialog;
    Open(dialog, Distinct());
    TypeInto(dialog.txtTokenRate, "0");
    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab);  // still refused: the box keeps the focus each time
    EXPECT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(dialog.ActiveControl(), &dialog.txtTokenRate);
    // A click elsewhere is refused the same way.
    dialog.comboServiceType.SetFocus();
    EXPECT_EQ(boxes->shown.size(), 3u);
    EXPECT_EQ(dialog.ActiveControl(), &dialog.txtTokenRate);

    // Backspace removes the "0" left in the box. The digits then go to the focused widget, which
    // the checks above show is txtTokenRate.
    Key(Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), "99");
    Key(Qt::Key_Tab);
    // There is still no new message: 99 is stored and the focus has moved on to the next box.
    EXPECT_EQ(boxes->shown.size(), 3u);
    EXPECT_EQ(dialog.Values().TokenRate, 99);
    EXPECT_EQ(dialog.ActiveControl(), &dialog.txtTokenBucketSize);
    // The box reached by Tab has its whole text selected.
    EXPECT_EQ(dialog.txtTokenBucketSize.SelStart(), 0);
    // 4 is the length of "2000", Distinct()'s bucket size text as the show test lists it, so the
    // whole text is selected.
    EXPECT_EQ(dialog.txtTokenBucketSize.SelLength(), 4);
}

// The real window message box service replaces the recording one here. The focus return is
// therefore checked after an actual box has closed, and the recording service is put back at the
// end.
TEST_F(QosDialogTest, ARealMessageBoxGivesTheFocusBackToTheBox) {
    SetMessageBoxService(std::make_shared<WindowMessageBoxService>());
    FQOSSettings dialog;
    Open(dialog, Distinct());
    std::string text;
    std::string title;
    // Registered before the Tab that raises the box, so the callback can read its text and title
    // and click OK while the box is up.
    winui_test::WhenMessageBoxUp([&](QMessageBox& box) {
        text = box.text().toStdString();
        title = box.windowTitle().toStdString();
        box.button(QMessageBox::Ok)->click();
    });
    TypeInto(dialog.txtMaxSduSize, "letters");
    Key(Qt::Key_Tab);
    EXPECT_EQ(text, KOR_Message(337));
    EXPECT_EQ(title, KOR_Message(338));
    // The box is where the dialog's focus is when the dialog is active again.
    EXPECT_EQ(dialog.ActiveControl(), &dialog.txtMaxSduSize);
    EXPECT_EQ(kw::WidgetOf(dialog)->focusWidget(), W(dialog.txtMaxSduSize));
    // 6000 is Distinct()'s MaxSduSize (the sixth box in the show test), so "letters" left the
    // stored value unchanged.
    EXPECT_EQ(dialog.Values().MaxSduSize, 6000);
    // Puts back the recording service that the other tests read from through boxes.
    SetMessageBoxService(boxes);
}

// ---- What the dialog shows ----

TEST_F(QosDialogTest, ShowsTheDefinitionWithUnspecifiedValuesAsTheUseDefaultText) {
    // texts lists the seven boxes in dialog order. checked is 1 for a ticked box, and the same
    // value decides whether every box and the list are enabled.
    struct ShowCase {
        V values;
        std::vector<std::string> texts;  // the seven boxes in dialog order
        int listIndex;
        int checked;
    };
    // Setting the four optional fields to -1 makes them show the use-default text of message 271.
    // ServiceType 13 selects list index 1, the entry whose item data the layout test gives as 13.
    V unspecified = Distinct();
    unspecified.Latency = -1;
    unspecified.DelayVariation = -1;
    unspecified.MaxSduSize = -1;
    unspecified.MinPolicedSize = -1;
    unspecified.ServiceType = 13;
    V cleared = Distinct();
    cleared.UseQOS = 0;
    cleared.ServiceType = 99;  // no entry has it
    cleared.TokenRate = -1;    // shown as a number: the field has no use-default text
    // Taken from the catalogue instead of being written out, so the comparison follows whatever
    // message the loaded locale gives.
    const std::string use = KOR_Message(271);
    // Distinct() shows 1000 to 7000 in dialog order with list index 3. cleared shows index -1 for
    // its unlisted 99, and no tick for UseQOS 0, which also disables every box.
    const ShowCase cases[] = {
        {Distinct(), {"1000", "2000", "3000", "4000", "5000", "6000", "7000"}, 3, 1},
        {unspecified, {"1000", "2000", "3000", use, use, use, use}, 1, 1},
        {cleared, {"-1", "2000", "3000", "4000", "5000", "6000", "7000"}, -1, 0},
    };
    for (const ShowCase& c : cases) {
        FQOSSettings dialog;
        Open(dialog, c.values);
        kw::TextBox* boxesInOrder[] = {&dialog.txtTokenRate,      &dialog.txtTokenBucketSize,
                                       &dialog.txtPeakBandwidth,  &dialog.txtLatency,
                                       &dialog.txtDelayVariation, &dialog.txtMaxSduSize,
                                       &dialog.txtMinPolicedSize};
        for (std::size_t i = 0; i < std::size(boxesInOrder); ++i) {
            EXPECT_EQ(boxesInOrder[i]->Text(), c.texts[i]) << boxesInOrder[i]->Name();
            EXPECT_EQ(boxesInOrder[i]->Enabled(), c.checked == 1) << boxesInOrder[i]->Name();
        }
        EXPECT_EQ(dialog.comboServiceType.ListIndex(), c.listIndex);
        EXPECT_EQ(dialog.comboServiceType.Enabled(), c.checked == 1);
        EXPECT_EQ(dialog.chkEnableQOS.Value(), c.checked);
        // Showing the values changes none of them: Values() still equals what the dialog was
        // opened with, even a service type that has no entry.
        EXPECT_EQ(dialog.Values(), c.values);
        dialog.Unload();
    }
}

TEST_F(QosDialogTest, LayoutTabOrderCaptionsAndAccessibleNames) {
    FQOSSettings dialog;
    Open(dialog, Distinct());
    // The client size is in the same units as the positions in the table below; the pixel checks
    // convert those positions with kw::TwipsToPixelsX and Y.
    EXPECT_EQ(dialog.ScaleWidth(), 5445);
    EXPECT_EQ(dialog.ScaleHeight(), 3090);
    EXPECT_EQ(dialog.Caption(), KOR_Message(2444));
    EXPECT_EQ(dialog.HelpContextID(), 2390);

    struct Place {
        kw::Control* control;
        double left, top, width, height;
        int tabIndex;
        std::int32_t caption;  // the caption's message (0: none)
    };
    // Rows are 240 apart (444, 684, 924...), and each label sits 36 below its box (444 against
    // 408). The tab indexes count up by one from the check box's 0.
    const Place places[] = {
        {&dialog.chkEnableQOS, 75, 75, 5316, 315, 0, 2447},
        {&dialog.lblTokenRate, 60, 444, 2352, 252, 1, 2452},
        {&dialog.txtTokenRate, 2520, 408, 1215, 252, 2, 0},
        {&dialog.lblBytesSecond1, 3840, 444, 1512, 252, 3, 322},
        {&dialog.lblTokenBucketSize, 60, 684, 2352, 252, 4, 2453},
        {&dialog.txtTokenBucketSize, 2520, 648, 1215, 252, 5, 0},
        {&dialog.lblBytes1, 3840, 684, 1512, 252, 6, 317},
        {&dialog.lblPeakBandwidth, 60, 924, 2352, 252, 7, 2454},
        {&dialog.txtPeakBandwidth, 2520, 888, 1215, 252, 8, 0},
        {&dialog.lblBytesSecond2, 3840, 924, 1512, 252, 9, 322},
        {&dialog.lblLatency, 60, 1164, 2352, 252, 10, 2455},
        {&dialog.txtLatency, 2520, 1128, 1215, 252, 11, 0},
        {&dialog.lblMicroseconds1, 3840, 1164, 1512, 252, 12, 2456},
        {&dialog.lblDelayVariation, 60, 1404, 2352, 252, 13, 299},
        {&dialog.txtDelayVariation, 2520, 1368, 1215, 252, 14, 0},
        {&dialog.lblMicroseconds2, 3840, 1404, 1512, 252, 15, 2456},
        {&dialog.lblMaxSduSize, 60, 1644, 2352, 252, 16, 316},
        {&dialog.txtMaxSduSize, 2520, 1608, 1215, 252, 17, 0},
        {&dialog.lblBytes2, 3840, 1644, 1512, 252, 18, 317},
        {&dialog.lblMinPolicedSize, 60, 1884, 2352, 252, 19, 318},
        {&dialog.txtMinPolicedSize, 2520, 1848, 1215, 252, 20, 0},
        {&dialog.lblBytes3, 3840, 1884, 1512, 252, 21, 317},
        {&dialog.lblServiceType, 60, 2244, 2352, 252, 22, 315},
        {&dialog.comboServiceType, 2520, 2208, 2772, -1, 23, 0},
        {&dialog.cmdApply, 2988, 2628, 1140, 345, 24, 258},
        {&dialog.cmdCancel, 4200, 2628, 1140, 345, 25, 3},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.control->Name());
        EXPECT_EQ(p.control->Left(), p.left);
        EXPECT_EQ(p.control->Top(), p.top);
        EXPECT_EQ(p.control->Width(), p.width);
        // A height of -1 skips the check; only the service type list uses it.
        if (p.height > 0) {
            EXPECT_EQ(p.control->Height(), p.height);
        }
        // Where the window draws it.
        EXPECT_EQ(W(*p.control)->x(), kw::TwipsToPixelsX(p.left));
        EXPECT_EQ(W(*p.control)->y(), kw::TwipsToPixelsY(p.top));
        EXPECT_EQ(p.control->TabIndex(), p.tabIndex);
        // The boxes and the list have caption 0: their names come from their labels, which the
        // next loop checks.
        if (p.caption != 0) {
            // What a sighted user reads (without the access-key marker) is what assistive
            // technology hears.
            std::string shown = KOR_Message(p.caption);
            // "&" marks the access key in the catalogue text, so it is removed before comparing
            // the text with what assistive technology is given.
            std::erase(shown, '&');
            EXPECT_EQ(AccessibleName(*p.control), shown);
        }
    }
    for (auto* label : {&dialog.lblTokenRate, &dialog.lblServiceType, &dialog.lblMinPolicedSize}) {
        EXPECT_EQ(label->Alignment(), kw::align::Right) << label->Name();
    }
    EXPECT_TRUE(dialog.cmdApply.Default());
    EXPECT_TRUE(dialog.cmdCancel.Cancel());

    // Each box and the list are named by their caption label, which is also their label for
    // assistive technology; the caption's access key moves the focus there.
    const std::tuple<kw::Control*, kw::Label*, Qt::Key> named[] = {
        {&dialog.txtTokenRate, &dialog.lblTokenRate, Qt::Key_R},
        {&dialog.txtTokenBucketSize, &dialog.lblTokenBucketSize, Qt::Key_B},
        {&dialog.txtPeakBandwidth, &dialog.lblPeakBandwidth, Qt::Key_P},
        {&dialog.txtLatency, &dialog.lblLatency, Qt::Key_L},
        {&dialog.txtDelayVariation, &dialog.lblDelayVariation, Qt::Key_D},
        {&dialog.txtMaxSduSize, &dialog.lblMaxSduSize, Qt::Key_S},
        {&dialog.txtMinPolicedSize, &dialog.lblMinPolicedSize, Qt::Key_M},
        {&dialog.comboServiceType, &dialog.lblServiceType, Qt::Key_T},
    };
    // For each control, the accessible name equals the label's caption without "&", the Label
    // relation names that label and no other, and Alt with the access key moves the focus to the
    // control.
    for (const auto& [control, label, accessKey] : named) {
        SCOPED_TRACE(control->Name());
        std::string caption = label->Caption();
        std::erase(caption, '&');
        EXPECT_EQ(control->AccessibleName(), caption);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(W(*control));
        ASSERT_NE(face, nullptr);
        std::vector<std::string> labelledBy;
        for (const auto& [other, relation] : face->relations(QAccessible::Label)) {
            labelledBy.push_back(other->text(QAccessible::Name).toStdString());
        }
        EXPECT_EQ(labelledBy, std::vector<std::string>{caption});
        // The focus starts on the check box each time, so reaching the control can only be the
        // access key's doing.
        dialog.chkEnableQOS.SetFocus();
        Key(accessKey, Qt::AltModifier);
        EXPECT_EQ(dialog.ActiveControl(), control);
    }

    // The service types with their numbers as item data.
    const std::pair<std::int32_t, std::int32_t> types[] = {{323, 1}, {324, 13}, {325, 2}, {326, 3}};
    ASSERT_EQ(dialog.comboServiceType.ListCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dialog.comboServiceType.List(i), KOR_Message(types[i].first));
        EXPECT_EQ(dialog.comboServiceType.ItemData(i), types[i].second);
    }

    // The Tab key walks the focusable controls in that order and wraps.
    dialog.chkEnableQOS.SetFocus();
    std::vector<std::string> visited;
    // Eleven presses cover the ten focusable controls after the check box, plus one more that
    // wraps back to it. The labels have tab indexes but never take the focus.
    for (int i = 0; i < 11; ++i) {
        Key(Qt::Key_Tab);
        visited.push_back(dialog.ActiveControl() != nullptr ? dialog.ActiveControl()->Name() : "");
    }
    EXPECT_EQ(visited, (std::vector<std::string>{
                           "txtTokenRate", "txtTokenBucketSize", "txtPeakBandwidth", "txtLatency",
                           "txtDelayVariation", "txtMaxSduSize", "txtMinPolicedSize",
                           "comboServiceType", "cmdApply", "cmdCancel", "chkEnableQOS"}));
}

// F1 opens the dialog's own HelpContextID, 2390, even while a box has the focus.
TEST_F(QosDialogTest, F1ShowsTheDialogsHelpTopic) {
    ComponentHelpFile() = std::string(std::getenv("KEELWISE_SOURCE_DIR")) +
                          "/data/help/keelwise.html";
    FQOSSettings dialog;
    Open(dialog, Distinct());
    dialog.txtLatency.SetFocus();
    Key(Qt::Key_F1);
    EXPECT_EQ(ShownHelpSection(), "2390");
    // 4000 is Distinct()'s Latency; the unchanged text shows that F1 typed nothing into the box.
    EXPECT_EQ(dialog.txtLatency.Text(), "4000");  // the key went no further
}

// ---- The check box ----

TEST_F(QosDialogTest, ClearingTheBoxDisablesEveryValueAndKeepsThem) {
    FQOSSettings dialog;
    Open(dialog, Distinct());
    TypeInto(dialog.txtLatency, "123");
    // Leaving the box before untick stores 123 as the Latency, which the applied values then
    // carry.
    dialog.chkEnableQOS.SetFocus();  // leaving the box takes its value
    Key(Qt::Key_Space);
    EXPECT_EQ(dialog.chkEnableQOS.Value(), kw::check::Unchecked);
    for (const QosFieldRow& row : QosFieldRows()) {
        EXPECT_FALSE((dialog.*row.text).Enabled()) << row.field;
    }
    EXPECT_FALSE(dialog.comboServiceType.Enabled());
    EXPECT_EQ(dialog.txtLatency.Text(), "123");

    // Return triggers the default button, cmdApply. The owner receives UseQOS 0 with the new
    // Latency, and the dialog hides.
    Key(Qt::Key_Return);  // Apply takes the box's state first
    ASSERT_EQ(owner_.applied.size(), 1u);
    V expected = Distinct();
    expected.UseQOS = 0;
    expected.Latency = 123;
    EXPECT_EQ(owner_.applied[0], expected);
    EXPECT_FALSE(dialog.Visible());

    // Ticking it again enables all eight at once.
    FQOSSettings again;
    Open(again, expected);
    EXPECT_FALSE(again.txtTokenRate.Enabled());
    again.chkEnableQOS.SetFocus();
    Key(Qt::Key_Space);
    for (const QosFieldRow& row : QosFieldRows()) {
        EXPECT_TRUE((again.*row.text).Enabled()) << row.field;
    }
    EXPECT_TRUE(again.comboServiceType.Enabled());
    again.txtTokenRate.SetFocus();  // leaving the box takes the tick
    // A ticked box is stored as -1, the same UseQOS the end-to-end test finds in the database.
    EXPECT_EQ(again.Values().UseQOS, -1);
    again.Unload();
}

// ---- Apply, Cancel and the close box ----

TEST_F(QosDialogTest, ApplyTakesTheValueOfTheFocusedControlFirst) {
    struct ApplyCase {
        const char* how;
        std::function<void(FQOSSettings&)> act;
        V expected;
    };
    V typed = Distinct();
    typed.PeakBandwidth = 4096;
    V listed = Distinct();
    listed.ServiceType = 1;
    V nothingListed = Distinct();
    nothingListed.ServiceType = 2;
    // Each case leaves a pending choice in the focused control, and its expected values show that
    // Apply takes that choice before handing the values to the owner.
    const ApplyCase cases[] = {
        {"Enter in the box just typed",
         [](FQOSSettings& d) {
             TypeInto(d.txtPeakBandwidth, "4096");
             Key(Qt::Key_Return);
         },
         typed},
        {"a click on Apply after typing",
         [](FQOSSettings& d) {
             TypeInto(d.txtPeakBandwidth, "4096");
             Click(d.cmdApply);
         },
         typed},
        {"Enter on the list after choosing best effort",
         [](FQOSSettings& d) {
             d.comboServiceType.SetFocus();
             // Home selects the first entry, whose item data is 1, as listed.ServiceType expects.
             Key(Qt::Key_Home);
             Key(Qt::Key_Return);
         },
         listed},
        {"Enter on a list without selection",
         [](FQOSSettings& d) {
             // With nothing selected, Apply still hands over a ServiceType, here 2 rather than
             // Distinct()'s value.
             d.comboServiceType.SetListIndex(-1);
             d.comboServiceType.SetFocus();
             Key(Qt::Key_Return);
         },
         nothingListed},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.how);
        owner_.applied.clear();
        FQOSSettings dialog;
        Open(dialog, Distinct());
        c.act(dialog);
        ASSERT_EQ(owner_.applied.size(), 1u);
        EXPECT_EQ(owner_.applied[0], c.expected);
        EXPECT_FALSE(dialog.Visible());
    }
    // None of the four ways of applying shows a message box.
    EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(QosDialogTest, ApplyStaysOpenOnARefusedValueOrARefusingOwner) {
    FQOSSettings dialog;
    Open(dialog, Distinct());
    TypeInto(dialog.txtTokenBucketSize, "lots");
    // Return on a refused box shows that box's message and hands nothing to the owner. The dialog
    // stays open with the box focused.
    Key(Qt::Key_Return);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, KOR_Message(398));
    EXPECT_TRUE(owner_.applied.empty());
    EXPECT_TRUE(dialog.Visible());
    EXPECT_EQ(dialog.ActiveControl(), &dialog.txtTokenBucketSize);

    // The owner now refuses: the values are recorded as handed over, but the dialog stays visible.
    owner_.answer = false;
    TypeInto(dialog.txtTokenBucketSize, "512");
    Key(Qt::Key_Return);
    ASSERT_EQ(owner_.applied.size(), 1u);
    EXPECT_EQ(owner_.applied[0].TokenBucketSize, 512);
    EXPECT_TRUE(dialog.Visible());

    owner_.answer = true;
    // The same values are handed over again and accepted this time, so two calls are recorded and
    // the dialog hides.
    Key(Qt::Key_Return);
    EXPECT_EQ(owner_.applied.size(), 2u);
    EXPECT_FALSE(dialog.Visible());
}

TEST_F(QosDialogTest, CancelEscapeAndTheCloseBoxHandNothingBack) {
    const std::pair<const char*, std::function<void(FQOSSettings&)>> ways[] = {
        {"Escape", [](FQOSSettings&) { Key(Qt::Key_Escape); }},
        {"a click on Cancel", [](FQOSSettings& d) { Click(d.cmdCancel); }},
        {"the close box", [](FQOSSettings& d) { kw::WidgetOf(d)->close(); }},
    };
    for (const auto& [how, close] : ways) {
        SCOPED_TRACE(how);
        boxes->shown.clear();
        FQOSSettings dialog;
        Open(dialog, Distinct());
        TypeInto(dialog.txtTokenRate, "5");
        // 5 is taken first, so each way of closing is shown to hand back nothing, even a value
        // already stored in the dialog.
        Key(Qt::Key_Tab);
        EXPECT_EQ(dialog.Values().TokenRate, 5);
        // A refused text in the focused box does not hold up cancelling.
        TypeInto(dialog.txtTokenBucketSize, "refused");
        // Closing while a refused text sits in the focused box shows no message, as the empty
        // shown list below proves.
        close(dialog);
        EXPECT_FALSE(dialog.Visible());
        EXPECT_TRUE(boxes->shown.empty());
    }
    // No way of closing calls the owner, in any of the three runs.
    EXPECT_TRUE(owner_.applied.empty());
}

}  // namespace
}  // namespace kor::testing
