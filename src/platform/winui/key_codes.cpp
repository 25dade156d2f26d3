// The original platform's key codes for Qt's key events, and the Qt key of a typed character, as
// tables: a wrong or missing key is a one-row fix.
#include <QKeyEvent>
#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/winui/internal.h"

namespace kw::detail {

namespace {

struct KeyRow {
    int qtKey;
    int code;
};

// Runs of Qt keys whose codes run alongside: qtKey..last give code, code + 1, ...
struct KeyRun {
    int qtKey;
    int last;
    int code;
};

// Keys of the numeric keypad that have codes of their own.
constexpr KeyRun kKeypadRuns[] = {{Qt::Key_0, Qt::Key_9, 96}};
constexpr KeyRow kKeypadKeys[] = {
    {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, key::Add}, {Qt::Key_Minus, key::Subtract},
    {Qt::Key_Period, 110},   {Qt::Key_Slash, 111},
};

// Letters and digits are their upper-case ASCII codes; function keys count on from F1.
constexpr KeyRun kRuns[] = {
    {Qt::Key_A, Qt::Key_Z, 'A'},
    {Qt::Key_0, Qt::Key_9, '0'},
    {Qt::Key_F1, Qt::Key_F24, key::F1},
};
constexpr KeyRow kKeys[] = {
    {Qt::Key_Backspace, key::Back},
    {Qt::Key_Tab, key::Tab},
    {Qt::Key_Backtab, key::Tab},
    {Qt::Key_Return, key::Return},
    {Qt::Key_Enter, key::Return},
    {Qt::Key_Shift, key::Shift},
    {Qt::Key_Control, key::Control},
    {Qt::Key_Alt, key::Menu},
    {Qt::Key_Pause, key::Pause},
    {Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, key::Escape},
    {Qt::Key_Space, key::Space},
    {Qt::Key_PageUp, key::PageUp},
    {Qt::Key_PageDown, key::PageDown},
    {Qt::Key_End, key::End},
    {Qt::Key_Home, key::Home},
    {Qt::Key_Left, key::Left},
    {Qt::Key_Up, key::Up},
    {Qt::Key_Right, key::Right},
    {Qt::Key_Down, key::Down},
    {Qt::Key_Print, 44},
    {Qt::Key_Insert, key::Insert},
    {Qt::Key_Delete, key::Delete},
    {Qt::Key_Help, 47},
    {Qt::Key_Semicolon, 186},
    {Qt::Key_Plus, 187},
    {Qt::Key_Equal, 187},
    {Qt::Key_Comma, 188},
    {Qt::Key_Minus, 189},
    {Qt::Key_Period, 190},
    {Qt::Key_Slash, 191},
};

// Control characters that a KeyPress handler may type instead of the key pressed.
constexpr KeyRow kTypedControls[] = {
    {Qt::Key_Backspace, 8},
    {Qt::Key_Tab, 9},
    {Qt::Key_Return, 13},
    {Qt::Key_Escape, 27},
};

struct ModifierBit {
    Qt::KeyboardModifier modifier;
    int bit;
};
constexpr ModifierBit kShiftBits[] = {
    {Qt::ShiftModifier, shiftkey::Shift},
    {Qt::ControlModifier, shiftkey::Ctrl},
    {Qt::AltModifier, shiftkey::Alt},
};

template <std::size_t N>
std::optional<int> CodeIn(const KeyRow (&rows)[N], int qtKey) {
    const auto* row = std::find_if(std::begin(rows), std::end(rows),
                                   [qtKey](const KeyRow& r) { return r.qtKey == qtKey; });
    if (row == std::end(rows)) return std::nullopt;
    return row->code;
}

template <std::size_t N>
std::optional<int> CodeIn(const KeyRun (&runs)[N], int qtKey) {
    for (const KeyRun& run : runs) {
        if (qtKey >= run.qtKey && qtKey <= run.last) return run.code + (qtKey - run.qtKey);
    }
    return std::nullopt;
}

}  // namespace

int KeyCodeOf(const QKeyEvent* event) {
    const int qtKey = event->key();
    if ((event->modifiers() & Qt::KeypadModifier) != 0) {
        if (auto code = CodeIn(kKeypadRuns, qtKey)) return *code;
        if (auto code = CodeIn(kKeypadKeys, qtKey)) return *code;
    }
    if (auto code = CodeIn(kRuns, qtKey)) return *code;
    if (auto code = CodeIn(kKeys, qtKey)) return *code;
    // Other Latin-1 keys are their character codes; anything beyond has no code.
    return qtKey < 256 ? qtKey : 0;
}

int ShiftOf(Qt::KeyboardModifiers modifiers) {
    int shift = 0;
    for (const ModifierBit& entry : kShiftBits) {
        if (modifiers & entry.modifier) shift |= entry.bit;
    }
    return shift;
}

int QtKeyOfChar(char32_t ch) {
    for (const KeyRow& row : kTypedControls) {
        if (static_cast<char32_t>(row.code) == ch) return row.qtKey;
    }
    if (ch >= 'a' && ch <= 'z') return static_cast<int>(ch - 'a' + 'A');
    if (ch >= 0x20 && ch < 0x7F) return static_cast<int>(ch);
    return Qt::Key_unknown;
}

}  // namespace kw::detail
