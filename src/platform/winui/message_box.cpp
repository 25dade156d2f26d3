#include "platform/winui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "platform/winui/application.h"
#include "platform/winui/form.h"
#include "platform/winui/internal.h"
#include "platform/winui/qt_access.h"

namespace kw {

namespace {

constexpr std::int32_t kOk = 1;
constexpr std::int32_t kCancel = 2;
constexpr std::int32_t kAbort = 3;
constexpr std::int32_t kRetry = 4;
constexpr std::int32_t kIgnore = 5;
constexpr std::int32_t kYes = 6;
constexpr std::int32_t kNo = 7;

using ButtonSet = std::vector<std::pair<QMessageBox::StandardButton, std::int32_t>>;

ButtonSet ButtonsOf(std::int32_t style) {
    switch (style & 0x7) {
        case 1:
            return {{QMessageBox::Ok, kOk}, {QMessageBox::Cancel, kCancel}};
        case 2:
            return {{QMessageBox::Abort, kAbort},
                    {QMessageBox::Retry, kRetry},
                    {QMessageBox::Ignore, kIgnore}};
        case 3:
            return {
                {QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}, {QMessageBox::Cancel, kCancel}};
        case 4:
            return {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}};
        case 5:
            return {{QMessageBox::Retry, kRetry}, {QMessageBox::Cancel, kCancel}};
        default:
            return {{QMessageBox::Ok, kOk}};
    }
}

QMessageBox::Icon IconOf(std::int32_t style) {
    switch (style & 0x70) {
        case 16:
            return QMessageBox::Critical;
        case 32:
            return QMessageBox::Question;
        case 48:
            return QMessageBox::Warning;
        case 64:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// The answer of a box closed without a button.
std::int32_t EscapeAnswer(const ButtonSet& buttons) {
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
    QWidget* parent = owner != nullptr ? WidgetOf(*owner) : QApplication::activeWindow();
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(detail::Q(text));
    box.setWindowTitle(title.empty() ? QApplication::applicationDisplayName() : detail::Q(title));
    box.setIcon(IconOf(style));
    box.setWindowModality(Qt::ApplicationModal);
    const ButtonSet buttons = ButtonsOf(style);
    std::vector<QAbstractButton*> added;
    for (const auto& entry : buttons) added.push_back(box.addButton(entry.first));
    const auto defaultPosition =
        std::min<std::size_t>(static_cast<std::size_t>((style & 0xF00) >> 8), added.size() - 1);
    box.setDefaultButton(qobject_cast<QPushButton*>(added[defaultPosition]));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].second == EscapeAnswer(buttons)) box.setEscapeButton(added[i]);
    }
    ArrowPointer arrow;
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (added[i] == clicked) return buttons[i].second;
    }
    return EscapeAnswer(buttons);
}

std::int32_t ShowMessageBox(const std::string& text, std::int32_t style, const std::string& title,
                            Hwnd owner) {
    return ShowMessageBox(text, style, title, owner != 0 ? FormFromHandle(owner) : nullptr);
}

}  // namespace kw
