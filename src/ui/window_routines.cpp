/*
 * Implements the MKORRoutines window helpers on top of the window toolkit. KOR_ListFind and
 * KOR_SelectAll work on whatever control they are given, telling combo boxes and text boxes apart
 * by dynamic_cast. KOR_ShowHelp reads the help file name through ComponentHelpFile, a process-wide
 * string that the host sets once and every help call then reads.
 */
#include "ui/window_routines.h"

#include "diag/routine_stack.h"
#include "platform/automation/error.h"
#include "platform/winui/application.h"
#include "platform/winui/controls.h"
#include "platform/winui/form.h"
#include "platform/winui/help_viewer.h"

namespace kor {

namespace {

// The number of code points of a UTF-8 text (SelLength counts them).
int CodePoints(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx); for "é", the bytes 0xC3
    // 0xA9 count 1, because 0xA9 & 0xC0 is 0x80.
    int count = 0;
    for (const char ch : text) {
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace

std::string& ComponentHelpFile() {
    // A function-local static, built on the first call; every caller gets the same string and may
    // write through the reference.
    static std::string helpFile;
    return helpFile;
}

std::string HelpFilePart(const std::string& helpFile) {
    // Cuts at the first "::", so "help::a::b" gives "help"; a name without "::" comes back whole.
    const auto at = helpFile.find("::");
    return at == std::string::npos ? helpFile : helpFile.substr(0, at);
}

std::int32_t KOR_ListFind(kw::Control& control, const std::string& text, bool exact, bool select) {
    RoutineGuard routine("MKORRoutines.KOR_ListFind");
    // Only a ComboBox holds a list; any other control raises instead of returning -1.
    auto* combo = dynamic_cast<kw::ComboBox*>(&control);
    if (combo == nullptr) kw::Raise(kw::err::InvalidProcedureCall, "MKORRoutines.KOR_ListFind");
    // Stays -1 for an empty list or empty text, so `select` then clears the selection.
    std::int32_t found = -1;
    if (combo->ListCount() > 0 && !text.empty()) {
        // Searching after the first entry makes the first one the last candidate.
        found = combo->FindString(text, exact, 0);
    }
    if (select) combo->SetListIndex(found);
    return found;
}

void KOR_SelectAll(kw::Control* control) {
    try {
        if (control == nullptr) {
            kw::Form* form = kw::Screen().ActiveForm();
            // With no active form, or no active control on it, control stays null and neither cast
            // below matches.
            control = form != nullptr ? form->ActiveControl() : nullptr;
        }
        if (auto* text = dynamic_cast<kw::TextBox*>(control)) {
            text->SetSelStart(0);
            text->SetSelLength(CodePoints(text->Text()));
        } else if (auto* combo = dynamic_cast<kw::ComboBox*>(control)) {
            // Only the drop-down combo style has an editable text to select; combos of other
            // styles are left as they are.
            if (combo->Style() == kw::combostyle::DropdownCombo) {
                combo->SetSelStart(0);
                combo->SetSelLength(CodePoints(combo->Text()));
            }
        }
    } catch (const std::exception&) {
        // Selecting is a convenience: a control that refuses it stays as it is.
    }
}

void KOR_SetFormIcon(kw::Form& form, bool keepIcon) {
    RoutineGuard routine("MKORRoutines.KOR_SetFormIcon");
    if (!keepIcon) form.SetAppIcon();
    // Runs whether or not keepIcon is set.
    kw::SetApplicationIcon();
}

bool KOR_ShowHelp(kw::Form* /*window*/, std::int32_t helpContext) {
    RoutineGuard routine("MKORRoutines.KOR_ShowHelp");
    const std::string file = HelpFilePart(ComponentHelpFile());
    if (file.empty()) return false;
    const std::int32_t context = helpContext != 0 ? helpContext : kGeneralHelpContext;
    // The help context is handed over as decimal text; for example, context 0 opens topic "9998".
    return kw::ShowHelpTopic(file, std::to_string(context));
}

}  // namespace kor
