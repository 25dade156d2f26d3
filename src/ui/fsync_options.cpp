/*
 * The options window is a tab strip above a frame that holds pools of controls, which the options
 * object (callingClass_) fills for each tab. Load sets the designed geometry and captions and
 * hides the first element of every pool. WireEvents forwards pool events, keyed by window handle,
 * to the options object. DisplayProperties resets the pool, names the page, lets the options
 * object build the tab, and then gives locked boxes their read-only colour. callingClass_ is
 * cleared on unload and in the destructor, so nothing reaches the options object after the window
 * closes.
 */
#include "ui/fsync_options.h"

#include <utility>

#include "diag/message_box.h"
#include "diag/report_and_continue.h"
#include "diag/routine_stack.h"
#include "locale/catalogue.h"
#include "platform/winui/application.h"
#include "platform/winui/types.h"
#include "ui/window_routines.h"

namespace kor {

namespace {

// The designed layout, in twips.
struct Placement {
    // All four values are twips, as passed to Move.
    double left, top, width, height;
};
constexpr double kClientWidth = 6015;
constexpr double kClientHeight = 4965;
constexpr Placement kTabStrip{90, 90, 5850, 4320};
constexpr Placement kPropContainer{150, 825, 5655, 3480};
constexpr Placement kOK{2445, 4530, 1100, 345};
constexpr Placement kCancel{3645, 4530, 1100, 345};
constexpr Placement kApply{4845, 4530, 1100, 345};

// The designed size of the first element of each pool list (the builders place every element).
constexpr Placement kDesignLabel{90, 90, 1200, 255};
constexpr Placement kDesignText{90, 90, 1200, 315};
constexpr Placement kDesignCombo{90, 90, 2000, 315};
constexpr Placement kDesignFrame{90, 90, 2400, 1200};
constexpr Placement kDesignCheck{90, 90, 2400, 315};
// The bar starts at 1290, which is 90 + 1200, just right of a designed text box.
constexpr Placement kDesignScroll{1290, 90, 255, 315};
constexpr Placement kDesignCommand{90, 90, 1100, 345};

// The up-down bars rest in the middle of their range.
constexpr int kScrollMin = 0;
constexpr int kScrollMax = 100;
// 50 is the middle of 0 to 100, so the bar can move either way from rest.
constexpr int kScrollRest = 50;

void Place(kw::Control& control, const Placement& p) {
    control.Move(p.left, p.top, p.width, p.height);
}

}  // namespace

// A single process-wide counter starting at 0; DisplayProperties does nothing while it is not
// zero.
std::int16_t& UpdatingControls() {
    static std::int16_t updating = 0;
    return updating;
}

FSyncOptions::FSyncOptions()
    : kw::Form("FSyncOptions"),
      TabStrip(*this, "TabStrip"),
      framePropContainer(*this, "framePropContainer"),
      cmdOK(*this, "cmdOK"),
      cmdCancel(*this, "cmdCancel"),
      cmdApply(*this, "cmdApply"),
      txtAsLabel(framePropContainer, "txtAsLabel"),
      lblProperty(framePropContainer, "lblProperty"),
      txtProperty(framePropContainer, "txtProperty"),
      comboProperty(framePropContainer, "comboProperty"),
      frameProperty(framePropContainer, "frameProperty"),
      radioProperty(framePropContainer, "radioProperty"),
      chkProperty(framePropContainer, "chkProperty"),
      vscrollProperty(framePropContainer, "vscrollProperty"),
      cmdProperty(framePropContainer, "cmdProperty"),
      lineProperty(framePropContainer, "lineProperty") {
    // Load runs before any handler is wired, so the values it sets call into nothing.
    Load();
    WireEvents();
}

FSyncOptions::~FSyncOptions() {
    // Events that the teardown of the widgets raises must not reach the options object.
    callingClass_ = nullptr;
    QueryUnload = nullptr;
    Unloaded = nullptr;
}

void FSyncOptions::Load() {
    RoutineGuard routine("FSyncOptions.Form_Load");
    SetClientSize(kClientWidth, kClientHeight);
    // With key preview on, the form's KeyDown sees F1 before the focused control does.
    SetKeyPreview(true);

    Place(TabStrip, kTabStrip);
    TabStrip.SetImageList(&imgTabStrip);
    Place(framePropContainer, kPropContainer);
    Place(cmdOK, kOK);
    Place(cmdCancel, kCancel);
    Place(cmdApply, kApply);
    cmdOK.SetDefault(true);
    cmdCancel.SetCancel(true);
    // Nothing is changed yet, so there is nothing to apply.
    cmdApply.SetEnabled(false);

    SetCaption(KOR_Message(1054));
    cmdOK.SetCaption(KOR_Message(2));
    cmdCancel.SetCaption(KOR_Message(3));
    cmdApply.SetCaption(KOR_Message(109));

    // The designed elements carry their list's name until a tab builder captions them.
    Place(txtAsLabel, kDesignText);
    // Locked so the text cannot be edited; ShowReadOnlyLook gives it the button-face colour.
    txtAsLabel.SetLocked(true);
    txtAsLabel.SetText("txtAsLabel");
    txtAsLabel.SetVisible(false);
    // Pool elements are addressed from index 1.
    Place(lblProperty(1), kDesignLabel);
    lblProperty(1).SetCaption("lblProperty");
    Place(txtProperty(1), kDesignText);
    txtProperty(1).SetText("txtProperty");
    Place(comboProperty(1), kDesignCombo);
    comboProperty(1).SetStyle(kw::combostyle::DropdownCombo);
    Place(frameProperty(1), kDesignFrame);
    frameProperty(1).SetCaption("frameProperty");
    Place(radioProperty(1), kDesignCheck);
    radioProperty(1).SetCaption("radioProperty");
    Place(chkProperty(1), kDesignCheck);
    chkProperty(1).SetCaption("chkProperty");
    Place(vscrollProperty(1), kDesignScroll);
    vscrollProperty(1).SetMin(kScrollMin);
    vscrollProperty(1).SetMax(kScrollMax);
    vscrollProperty(1).SetValue(kScrollRest);
    Place(cmdProperty(1), kDesignCommand);
    cmdProperty(1).SetCaption("cmdProperty");
    // A horizontal line from (90, 90) to (2400, 90).
    lineProperty(1).SetPoints(90, 90, 2400, 90);
    lblProperty(1).SetVisible(false);
    txtProperty(1).SetVisible(false);
    comboProperty(1).SetVisible(false);
    frameProperty(1).SetVisible(false);
    radioProperty(1).SetVisible(false);
    chkProperty(1).SetVisible(false);
    vscrollProperty(1).SetVisible(false);
    cmdProperty(1).SetVisible(false);
    lineProperty(1).SetVisible(false);

    KOR_SetFormIcon(*this, false);
}

void FSyncOptions::Initialize(PropertyFormClient* callingClass,
                              std::shared_ptr<kw::Dispatch> parentForm) {
    // Until this runs, callingClass_ is null and every forwarding handler does nothing.
    callingClass_ = callingClass;
    parentForm_ = std::move(parentForm);
}

void FSyncOptions::ReportError() {
    if (callingClass_ != nullptr) callingClass_->ReportRoutineError();
}

void FSyncOptions::WireEvents() {
    // Events of the pool go to the options object with the element's window handle.
    chkProperty.Click = [this](int index) {
        // The options object tells pool elements apart by their window handle.
        if (callingClass_ != nullptr) callingClass_->PropertyClick(chkProperty(index).hWnd());
    };
    cmdProperty.Click = [this](int index) {
        if (callingClass_ != nullptr) callingClass_->PropertyClick(cmdProperty(index).hWnd());
    };
    radioProperty.Click = [this](int index) {
        if (callingClass_ != nullptr) callingClass_->PropertyClick(radioProperty(index).hWnd());
    };
    comboProperty.Click = [this](int index) {
        if (callingClass_ == nullptr) return;
        const kw::Hwnd handle = comboProperty(index).hWnd();
        callingClass_->PropertyClick(handle);
        // Checked again because PropertyClick may close the window, and Unloaded clears
        // callingClass_.
        if (callingClass_ != nullptr) callingClass_->PropertyChanged(handle);
    };
    txtProperty.Change = [this](int index) {
        if (callingClass_ != nullptr) callingClass_->PropertyValueChange(txtProperty(index).hWnd());
    };
    vscrollProperty.Change = [this](int index) {
        if (callingClass_ != nullptr) {
            callingClass_->PropertyValueChange(vscrollProperty(index).hWnd());
        }
    };
    txtProperty.KeyPress = [this](int index, int& keyAscii) {
        if (callingClass_ != nullptr) {
            callingClass_->PropertyKeyPress(txtProperty(index).hWnd(), keyAscii);
        }
    };

    // Focus changes validate the control the focus leaves.
    chkProperty.GotFocus = [this](int index) { ValidateFocusChange(chkProperty(index).hWnd()); };
    radioProperty.GotFocus = [this](int index) {
        ValidateFocusChange(radioProperty(index).hWnd());
    };
    comboProperty.GotFocus = [this](int index) {
        ValidateFocusChange(comboProperty(index).hWnd());
    };
    txtProperty.GotFocus = [this](int index) {
        // The text is selected only when leaving the previous control passed validation.
        if (ValidateFocusChange(txtProperty(index).hWnd())) KOR_SelectAll(&txtProperty(index));
    };
    // Buttons pass 0: the control being left is validated, and afterwards no control is tracked.
    cmdProperty.GotFocus = [this](int) { ValidateFocusChange(0); };
    cmdOK.GotFocus = [this] { ValidateFocusChange(0); };
    cmdApply.GotFocus = [this] { ValidateFocusChange(0); };

    // The prefix search of the combo boxes.
    comboProperty.Change = [this](int index) { ComboChange(index); };
    comboProperty.LostFocus = [this](int index) {
        kw::ComboBox& combo = comboProperty(index);
        // Leaving a combo box matches its text against the list once more, with the last flag true
        // where typing passes false.
        KOR_ListFind(combo, combo.Text(), false, true);
    };

    TabStrip.Click = [this] { TabStripClick(); };

    cmdOK.Click = [this] {
        // OK closes only when saving succeeds; Apply saves and keeps the window open.
        if (callingClass_ != nullptr && callingClass_->SaveChanges()) Unload();
    };
    cmdApply.Click = [this] {
        if (callingClass_ != nullptr) callingClass_->SaveChanges();
    };
    cmdCancel.Click = [this] { Unload(); };

    KeyDown = [this](int& keyCode, int) { FormKeyDown(keyCode); };
    QueryUnload = [this](bool& cancel, int) { CloseQuery(cancel); };
    Unloaded = [this](bool&) {
        // Clearing before the call makes PropertyFormClosed run once, even if unloading is raised
        // again.
        PropertyFormClient* calling = std::exchange(callingClass_, nullptr);
        if (calling != nullptr) calling->PropertyFormClosed();
    };
}

void FSyncOptions::DisplayProperties(const std::string& propGroup) {
    RoutineGuard routine("FSyncOptions.DisplayProperties");
    if (UpdatingControls() != 0) return;
    UpdatingControlsGuard updating;
    // Each step below runs through next, with ReportError as its error report.
    ResumeNext next([this] { ReportError(); });
    // The frame stays hidden while the pool is reset and rebuilt, and is shown again only in the
    // last step.
    next([&] { framePropContainer.SetVisible(false); });
    next([&] { ResetPool(); });
    next([&] {
        // The page of controls is named after its tab for assistive technology.
        std::string page;
        // Tabs count from 1; the last tab whose key matches wins, and with no match the page name
        // is empty.
        for (int i = 1; i <= TabStrip.TabCount(); ++i) {
            if (TabStrip.TabKey(i) == propGroup) page = TabStrip.TabCaption(i);
        }
        framePropContainer.SetAccessibleName(page);
    });
    next([&] {
        // Set before the build, since TabStripClick compares the selected key against it.
        LastPropGroup = propGroup;
        if (callingClass_ != nullptr) callingClass_->DisplayProperties(propGroup);
    });
    next([&] { ShowReadOnlyLook(); });
    next([&] { framePropContainer.SetVisible(true); });
}

void FSyncOptions::ResetPool() {
    // A control is moved only when it is outside the frame, for example when the options object
    // placed it in a pooled frame.
    auto intoContainer = [this](kw::Control& control) {
        if (&control.GetContainer() != static_cast<kw::Container*>(&framePropContainer)) {
            control.SetContainer(framePropContainer);
        }
    };
    auto common = [&](kw::Control& control) {
        intoContainer(control);
        control.SetEnabled(true);
        control.SetHelpContextID(0);
        control.SetTag({});
        control.SetToolTipText({});
        // Every pooled control starts hidden; the options object shows the ones its tab uses.
        control.SetVisible(false);
        control.SetWhatsThisHelpID(0);
        // What named the control for assistive technology on the last tab.
        control.SetBuddyLabel(nullptr);
        control.SetAccessibleName({});
    };
    lblProperty.ForEach([&](int, kw::Label& label) {
        common(label);
        label.SetAlignment(kw::align::Left);
    });
    txtProperty.ForEach([&](int, kw::TextBox& text) {
        common(text);
        text.SetAlignment(kw::align::Left);
        text.SetBackColor(kw::syscolor::WindowBackground);
        text.SetLocked(false);
        text.SetMaxLength(0);
        text.SetTabStop(true);
        text.SetText({});
    });
    comboProperty.ForEach([&](int, kw::ComboBox& combo) {
        common(combo);
        combo.SetBackColor(kw::syscolor::WindowBackground);
        combo.Clear();
        combo.SetListIndex(-1);
        combo.SetLocked(false);
        combo.SetTabStop(true);
        // The drop-down list is as wide as the box, with the twips width converted to pixels.
        combo.SetDroppedWidth(kw::TwipsToPixelsX(combo.Width()));
    });
    frameProperty.ForEach([&](int, kw::Frame& frame) {
        common(frame);
        frame.SetCaption({});
    });
    radioProperty.ForEach([&](int, kw::OptionButton& radio) {
        common(radio);
        radio.SetTabStop(true);
        radio.SetValue(false);
    });
    chkProperty.ForEach([&](int, kw::CheckBox& check) {
        common(check);
        check.SetCaption({});
        check.SetTabStop(true);
        check.SetValue(kw::check::Unchecked);
    });
    vscrollProperty.ForEach([&](int, kw::ScrollBar& scroll) {
        common(scroll);
        scroll.SetTabStop(true);
    });
    cmdProperty.ForEach([&](int, kw::CommandButton& command) {
        common(command);
        command.SetDefault(false);
        command.SetFontName("MS Sans Serif");
        command.SetFontBold(false);
        command.SetTabStop(true);
    });
    // Only its accessible name is reset; its lock and text stay as Load left them.
    txtAsLabel.SetAccessibleName({});
    lineProperty.ForEach([&](int, kw::Line& line) {
        intoContainer(line);
        line.SetVisible(false);
    });
}

void FSyncOptions::ShowReadOnlyLook() {
    txtProperty.ForEach([](int, kw::TextBox& text) {
        // Locked and enabled boxes take the button face; the others keep the window background
        // that ResetPool set.
        if (text.Locked() && text.Enabled()) text.SetBackColor(kw::syscolor::ButtonFace);
    });
    // The text box used as a label is always locked: it looks read-only like the pooled ones.
    txtAsLabel.SetBackColor(txtAsLabel.Locked() && txtAsLabel.Enabled()
                                ? kw::syscolor::ButtonFace
                                : kw::syscolor::WindowBackground);
    comboProperty.ForEach([](int, kw::ComboBox& combo) {
        if (combo.Locked() && combo.Enabled()) combo.SetBackColor(kw::syscolor::ButtonFace);
    });
}

bool FSyncOptions::ValidateFocusChange(kw::Hwnd hWnd) {
    // Handles below 1 mean nothing is tracked. Validation runs only when focus goes to a different
    // control; on failure the old handle stays tracked and false is returned.
    if (lastFocusHwnd_ != hWnd && lastFocusHwnd_ >= 1 && callingClass_ != nullptr) {
        kw::Hwnd leaving = lastFocusHwnd_;
        if (!callingClass_->ValidProperties(leaving, false)) return false;
    }
    lastFocusHwnd_ = hWnd;
    return true;
}

void FSyncOptions::TabStripClick() {
    const std::string key = TabStrip.SelectedKey();
    // Clicking the tab already shown rebuilds nothing.
    if (key == LastPropGroup) return;
    kw::Hwnd wholeTab = 0;
    // A handle of 0 asks the options object to validate the whole tab.
    if (callingClass_ == nullptr || callingClass_->ValidProperties(wholeTab, false)) {
        DisplayProperties(key);
    } else {
        // Back to the tab with the error; its click finds the key equal and does nothing.
        TabStrip.SelectTab(LastPropGroup);
    }
}

void FSyncOptions::ComboChange(int index) {
    // The flag stops the nested Change that setting the list index may raise. It is reset before
    // an error is passed on, so later changes still run.
    if (inComboChange_) return;
    inComboChange_ = true;
    try {
        kw::ComboBox& combo = comboProperty(index);
        if (KOR_ListFind(combo, combo.Text(), false, false) < 0) combo.SetListIndex(-1);
    } catch (...) {
        inComboChange_ = false;
        throw;
    }
    inComboChange_ = false;
}

void FSyncOptions::FormKeyDown(int& keyCode) {
    // The flag guards against re-entry while help opens. Zeroing keyCode keeps F1 from reaching
    // the focused control.
    if (inKeyDown_) return;
    inKeyDown_ = true;
    if (keyCode == kw::key::F1) {
        KOR_ShowHelp(this, HelpContextID());
        keyCode = 0;
    }
    inKeyDown_ = false;
}

void FSyncOptions::CloseQuery(bool& cancel) {
    if (callingClass_ == nullptr) return;
    callingClass_->PropertyChanged(0);
    // The question is asked only when the options object wants confirmation and Apply is enabled,
    // that is, when there are changes not yet saved.
    if (!callingClass_->ConfirmCancel() || !cmdApply.Enabled()) return;
    const std::string text = KOR_Message(807) + KOR_Message(808);
    // Without anyone to ask (unattended), closing goes on without storing.
    switch (KORMsgBox(text, mb::YesNoCancel, {}, {}, 0, hWnd(), answer::No)) {
        case answer::Yes:
            // Yes saves; a failed save keeps the window open.
            if (!callingClass_->SaveChanges()) cancel = true;
            break;
        case answer::Cancel:
            cancel = true;
            break;
        // No closes the window without storing.
        default:
            break;
    }
}

}  // namespace kor
