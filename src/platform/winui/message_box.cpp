/*
 * Shows a modal QMessageBox described by a numeric style and returns a numeric answer. The style
 * is decoded in three parts: its low three bits choose the button set, bits 4 to 6 the icon, and
 * bits 8 to 11 the default button's position. EscapeAnswer chooses the answer for a box left
 * without a button; ShowMessageBox makes that button the escape button and also returns that
 * answer when no added button was clicked. The handle overload turns a nonzero handle into a form
 * and calls the Form overload.
 */
#include "platform/winui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/winui/application.h"
#include "platform/winui/form.h"
#include "platform/winui/internal.h"
#include "platform/winui/qt_access.h"

namespace kw {

namespace {

// These are the answer codes returned to the caller; each button set pairs a Qt button with one of
// them.
constexpr std::int32_t kOk = 1;
constexpr std::int32_t kCancel = 2;
constexpr std::int32_t kAbort = 3;
constexpr std::int32_t kRetry = 4;
constexpr std::int32_t kIgnore = 5;
constexpr std::int32_t kYes = 6;
constexpr std::int32_t kNo = 7;

using ButtonSet = std::vector<std::pair<QMessageBox::StandardButton, std::int32_t>>;

// The buttons of each button style (the style's low three bits); 6 and 7 show OK alone.
const ButtonSet& ButtonsOf(std::int32_t style) {
    // Entries 0 to 5 are indexed by style & 7; indexes 6 and 7 fall back to entry 0 (OK alone).
    static const ButtonSet kButtonStyles[] = {
        {{QMessageBox::Ok, kOk}},
        {{QMessageBox::Ok, kOk}, {QMessageBox::Cancel, kCancel}},
        {{QMessageBox::Abort, kAbort},
         {QMessageBox::Retry, kRetry},
         {QMessageBox::Ignore, kIgnore}},
        {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}, {QMessageBox::Cancel, kCancel}},
        {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}},
        {{QMessageBox::Retry, kRetry}, {QMessageBox::Cancel, kCancel}},
    };
    // For example, style 35 gives 35 & 7 = 3, which selects Yes/No/Cancel.
    const auto index = static_cast<std::size_t>(style & 0x7);
    return index < std::size(kButtonStyles) ? kButtonStyles[index] : kButtonStyles[0];
}

// The icon of each icon style (16 critical, 32 question, 48 exclamation, 64 information).
QMessageBox::Icon IconOf(std::int32_t style) {
    constexpr QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Critical,
                                            QMessageBox::Question, QMessageBox::Warning,
                                            QMessageBox::Information};
    // For example, style 48 gives (48 & 0x70) >> 4 = 3, which is Warning. Indexes 5 to 7 show no
    // icon.
    const auto index = static_cast<std::size_t>((style & 0x70) >> 4);
    return index < std::size(kIcons) ? kIcons[index] : QMessageBox::NoIcon;
}

// The answer of a box closed without a button.
std::int32_t EscapeAnswer(const ButtonSet& buttons) {
    // Cancel wins whenever the set has it. Otherwise Yes/No answers No, and any other set answers
    // its first button: OK or Abort.
    for (const auto& [button, answer] : buttons) {
        if (answer == kCancel) return kCancel;
    }
    switch (buttons.front().second) {
        case kYes:
            return kNo;
        case kAbort:
            return kAbort;
        default:
            return buttons.front().second;
    }
}

// Shows the arrow over the box whatever the program's pointer is, and restores it afterwards.
class ArrowPointer {
  public:
    ArrowPointer() { QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); }
    ~ArrowPointer() { QGuiApplication::restoreOverrideCursor(); }
    ArrowPointer(const ArrowPointer&) = delete;
    ArrowPointer& operator=(const ArrowPointer&) = delete;
};

}  // namespace

std::int32_t ShowMessageBox(const std::string& text, std::int32_t style, const std::string& title,
                            Form* owner) {
    EnsureApplication();
    // With no owner, the box is parented to the active window, which may be null.
    QWidget* parent = owner != nullptr ? WidgetOf(*owner) : QApplication::activeWindow();
    QMessageBox box(parent);
    // Plain text, so any markup in the message is shown literally.
    box.setTextFormat(Qt::PlainText);
    box.setText(detail::Q(text));
    box.setWindowTitle(title.empty() ? QApplication::applicationDisplayName() : detail::Q(title));
    box.setIcon(IconOf(style));
    box.setWindowModality(Qt::ApplicationModal);
    const ButtonSet& buttons = ButtonsOf(style);
    std::vector<QAbstractButton*> added;
    for (const auto& entry : buttons) added.push_back(box.addButton(entry.first));
    // Bits 8 to 11 give the default position, clamped to the last button. For example, style 512
    // on Yes/No gives 2, clamped to 1, so No is the default. Every set has at least one button, so
    // size() - 1 cannot wrap.
    const auto defaultPosition =
        std::min<std::size_t>(static_cast<std::size_t>((style & 0xF00) >> 8), added.size() - 1);
    box.setDefaultButton(qobject_cast<QPushButton*>(added[defaultPosition]));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The escape button is the added button whose answer equals EscapeAnswer.
        if (buttons[i].second == EscapeAnswer(buttons)) box.setEscapeButton(added[i]);
    }
    // Lives until the function returns, so the pointer is restored on both return paths.
    ArrowPointer arrow;
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (added[i] == clicked) return buttons[i].second;
    }
    // Reached when the clicked button is none of those added; the box then answers as if closed
    // without a button.
    return EscapeAnswer(buttons);
}

std::int32_t ShowMessageBox(const std::string& text, std::int32_t style, const std::string& title,
                            Hwnd owner) {
    // A handle of 0 passes no owner.
    return ShowMessageBox(text, style, title, owner != 0 ? FormFromHandle(owner) : nullptr);
}

}  // namespace kw
