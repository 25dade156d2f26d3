/*
 * Builds the computer browser dialog in code, runs it, and wraps it and the folder picker in the
 * two KORBrowse entry points. Choose makes a fresh computer source, starts it with AddComputer as
 * its slot, and shows the dialog modally. Afterwards it stops and drops the source and returns
 * result_, which the OK, Cancel and unload handlers set. AddComputer keeps a set of lower-cased
 * names, so each computer is listed once whatever its case.
 */
#include "shell/kor_browse.h"

#include <algorithm>
#include <cctype>

#include "diag/routine_stack.h"
#include "diag/text_util.h"
#include "locale/catalogue.h"
#include "platform/winui/folder_dialog.h"
#include "shell/browse_computer_form.h"

namespace kor {

FBrowseComputer::FBrowseComputer(const std::string& title)
    : kw::Form("FBrowseComputer"),
      lblInstruction(*this, "lblInstruction"),
      lblComputers(*this, "lblComputers"),
      lstComputers(*this, "lstComputers"),
      lblName(*this, "lblName"),
      txtName(*this, "txtName"),
      cmdOK(*this, "cmdOK"),
      cmdCancel(*this, "cmdCancel") {
    SetCaption(KOR_Message(2480));
    SetClientSize(4800, 4680);
    lblInstruction.Move(120, 120, 4560, 480);
    lblInstruction.SetWordWrap(true);
    // An empty title falls back to a message from the catalogue for the instruction.
    lblInstruction.SetCaption(title.empty() ? KOR_Message(2484) : title);
    lblComputers.Move(120, 660, 4560, 255);
    lblComputers.SetCaption(KOR_Message(2481));
    lstComputers.Move(120, 945, 4560, 2520);
    lstComputers.AddColumn(KOR_Message(2482), 4200);
    lstComputers.SetBuddyLabel(&lblComputers);
    lblName.Move(120, 3570, 4560, 255);
    lblName.SetCaption(KOR_Message(2483));
    txtName.Move(120, 3840, 4560, 315);
    txtName.SetBuddyLabel(&lblName);
    cmdOK.Move(2340, 4260, 1100, 345);
    cmdOK.SetCaption(KOR_Message(2));
    cmdOK.SetDefault(true);
    cmdCancel.Move(3580, 4260, 1100, 345);
    cmdCancel.SetCaption(KOR_Message(3));
    cmdCancel.SetCancel(true);
    // Tab order: list, name, OK, Cancel (labels first, as each precedes its control).
    int order = 0;
    // Tab indices run from 0 in the order listed.
    for (kw::Control* control : std::initializer_list<kw::Control*>{
             &lblInstruction, &lblComputers, &lstComputers, &lblName, &txtName, &cmdOK,
             &cmdCancel}) {
        control->SetTabIndex(order++);
    }

    lstComputers.Click = [this] {
        // Only an index above 0 is taken as a list entry.
        const int item = lstComputers.SelectedItem();
        if (item > 0) txtName.SetText(lstComputers.ItemText(item));
    };
    cmdOK.Click = [this] {
        // A typed name wins after trimming blanks; the selected entry is used only when the box is
        // empty. Hide, not unload, ends the modal show so that Choose can read result_.
        result_ = TrimBlanks(txtName.Text());
        if (result_.empty()) {
            const int item = lstComputers.SelectedItem();
            if (item > 0) result_ = lstComputers.ItemText(item);
        }
        Hide();
    };
    cmdCancel.Click = [this] {
        result_.clear();
        Hide();
    };
    // Closing through the title bar clears the result like Cancel, and leaves cancel unset so the
    // close goes on.
    QueryUnload = [this](bool& /*cancel*/, int /*unloadMode*/) { result_.clear(); };
    // The name box has the focus first: nothing in the list counts as chosen until the user
    // picks it.
    Activate = [this] {
        // The flag limits the focus move to the first activation. Choose resets it, so a dialog
        // shown again focuses the name box again.
        if (focusedOnce_ || !txtName.CanFocus()) return;
        focusedOnce_ = true;
        txtName.SetFocus();
    };
}

FBrowseComputer::~FBrowseComputer() {
    // Stops a source that is still running when the dialog is destroyed without Choose reaching
    // its own Stop.
    if (source_) source_->Stop();
}

void FBrowseComputer::AddComputer(const std::string& computer) {
    // Lower-cases byte by byte through unsigned char so tolower gets valid values; "NAS" and "nas"
    // share one key, and the first spelling seen is the one listed.
    std::string key = computer;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (computer.empty() || !listed_.insert(key).second) return;
    lstComputers.AddItem(computer);
    // The list is re-sorted on its first column after each addition.
    lstComputers.Sort(0, true);
}

std::string FBrowseComputer::Choose(kw::Form* owner) {
    result_.clear();
    focusedOnce_ = false;
    source_ = MakeComputerList();
    // Start's result is not checked: without a source that answers, the list stays empty but a
    // name can still be typed.
    source_->Start([this](const std::string& computer) { AddComputer(computer); });
    // Reports arrive through the event loop while the dialog is shown.
    ShowModal(owner);
    source_->Stop();
    source_.reset();
    return result_;
}

std::string KOR_BrowseComputer(kw::Form* ownerForm, const std::string& title) {
    RoutineGuard routine("KORBrowse.KOR_BrowseComputer");
    try {
        // The dialog is local, so its destructor stops the source on any way out, thrown errors
        // included.
        FBrowseComputer dialog(title);
        return dialog.Choose(ownerForm);
    } catch (...) {
        return {};
    }
}

std::string KOR_BrowseFolder(kw::Form* ownerForm, const std::string& title) {
    RoutineGuard routine("KORBrowse.KOR_BrowseFolder");
    try {
        return kw::BrowseForFolder(ownerForm, title);
    } catch (...) {
        return {};
    }
}

}  // namespace kor
