// The text controls: the text box and the combo box (an editable drop-down or a pick-only list),
// with the selection of their edit field kept once for both.
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>
#include <QWheelEvent>
#include <algorithm>

#include "platform/automation/error.h"
#include "platform/winui/application.h"
#include "platform/winui/controls.h"
#include "platform/winui/internal.h"

namespace kw {

namespace {

// ---- widgets ----

// Keeps typed and pasted text within MaxLength code points; a text the program made longer can
// still be shortened.
class MaxLengthValidator : public QValidator {
  public:
    // The edit is also the validator's Qt parent, so the validator is destroyed along with the
    // edit.
    MaxLengthValidator(QLineEdit* edit, ControlFilter* filter)
        : QValidator(edit), edit_(edit), filter_(filter) {}
    // A control that is gone or has a MaxLength of zero or less sets no limit. Otherwise the input
    // is accepted when it is within the limit or shorter than the current text. For example, with
    // MaxLength 5 and a program-set text of 8 code points, deleting one character (7 < 8) is
    // accepted, but typing a sixth character into a 5-point text is refused.
    State validate(QString& input, int& /*position*/) const override {
        const ControlImpl* c = filter_->control();
        if (c == nullptr || c->maxLength <= 0) return Acceptable;
        const int length = detail::CodePoints(input);
        // Lengths are counted in code points, not UTF-16 units, so a character stored as a
        // surrogate pair counts once against MaxLength.
        if (length <= c->maxLength || length < detail::CodePoints(edit_->text())) {
            return Acceptable;
        }
        return Invalid;
    }

  private:
    QLineEdit* edit_;
    ControlFilter* filter_;
};

// The combo box widget whose locked flag keeps its list shut and its selection fixed. The flag is
// set through EditControl::SetLocked.
class ComboWidget : public QComboBox {
  public:
    using QComboBox::QComboBox;
    bool locked = false;
    void showPopup() override {
        if (!locked) QComboBox::showPopup();
    }

  protected:
    // Ignoring the event, rather than accepting it, lets Qt pass the wheel on to the parent
    // widget, so an enclosing scroll area can still scroll.
    void wheelEvent(QWheelEvent* event) override {
        if (locked) {
            event->ignore();
            return;
        }
        QComboBox::wheelEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (locked) {
            const int key = event->key();
            // The arrows, page keys and F4 move or open the list in both styles. A pick-only list
            // also jumps on Home, End and printable characters. In an editable box those keys
            // belong to the line edit, which is read-only while locked.
            const bool changesSelection =
                key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                key == Qt::Key_PageDown || key == Qt::Key_F4 ||
                (!isEditable() && (key == Qt::Key_Home || key == Qt::Key_End ||
                                   (!event->text().isEmpty() && event->text().at(0).isPrint())));
            if (changesSelection) {
                // Accepting the event swallows the key, so QComboBox never sees it.
                event->accept();
                return;
            }
        }
        QComboBox::keyPressEvent(event);
    }
};

// Without a selection the cursor position serves as the start. The UTF-16 offset is turned into a
// code-point offset, the unit the properties use.
int EditSelStart(const QLineEdit* edit) {
    const int start =
        edit->hasSelectedText() ? static_cast<int>(edit->selectionStart()) : edit->cursorPosition();
    return detail::CodePointOffset(edit->text(), start);
}

// Zero when nothing is selected; otherwise the selected text's length in code points.
int EditSelLength(const QLineEdit* edit) {
    return edit->hasSelectedText() ? detail::CodePoints(edit->selectedText()) : 0;
}

// A negative start goes to InvalidValue. A start past the end is clamped to the text's code-point
// length, so 10 in "abc" puts the cursor after the c.
void EditSetSelStart(const ControlImpl& c, QLineEdit* edit, int start) {
    if (start < 0) InvalidValue(c);
    const QString text = edit->text();
    const int clamped = std::min(start, detail::CodePoints(text));
    edit->setCursorPosition(detail::Utf16Offset(text, clamped));
}

// The selection runs from the current start for the given number of code points and is cut at the
// end. With "hello", start 2 and length 10, end = min(5, 12) = 5, so "llo" is selected. Both ends
// are turned into UTF-16 offsets for setSelection.
void EditSetSelLength(const ControlImpl& c, QLineEdit* edit, int length) {
    if (length < 0) InvalidValue(c);
    const QString text = edit->text();
    const int total = detail::CodePoints(text);
    const int start = std::min(EditSelStart(edit), total);
    const int end = std::min(total, start + length);
    const int from = detail::Utf16Offset(text, start);
    edit->setSelection(from, detail::Utf16Offset(text, end) - from);
}

// Replaces the selection; true when the text changed.
bool EditSetSelText(ControlImpl& c, QLineEdit* edit, const std::string& replacement) {
    const QString before = edit->text();
    const bool readOnly = edit->isReadOnly();
    {
        // Read-only is lifted only for the insert and restored afterwards, so a locked field still
        // takes text the program sets through SelText.
        ProgramChange change(c);
        edit->setReadOnly(false);
        edit->insert(Q(replacement));
        edit->setReadOnly(readOnly);
    }
    // Replacing a selection with identical text counts as no change, and the caller then raises no
    // Change.
    return edit->text() != before;
}

// The control's edit field: a text box's own, an editable combo box's line edit; nullptr for a
// pick-only list.
QLineEdit* EditOf(const ControlImpl& c) {
    // QComboBox::lineEdit() is null while the box is not editable, which gives the nullptr for a
    // pick-only list.
    if (c.kind == ControlKind::ComboBox) return detail::WidgetAs<QComboBox>(c)->lineEdit();
    return detail::WidgetAs<QLineEdit>(c);
}

}  // namespace

// ---- selection of the edit field ----

EditControl::EditControl(ControlKind kind, Container& container, std::string name, int index)
    : Control(kind, container, std::move(name), index) {}

bool EditControl::Locked() const {
    return impl().locked;
}

// The locked flag is stored on the ControlImpl, so SetUpComboEdit can apply it to a line edit
// created later when the style changes.
void EditControl::SetLocked(bool locked) {
    ControlImpl& c = impl();
    c.locked = locked;
    // A locked combo box also keeps its list shut and its selection where it is.
    if (c.kind == ControlKind::ComboBox) detail::WidgetAs<ComboWidget>(c)->locked = locked;
    // A pick-only list has no edit field, so for it only the ComboWidget flag takes effect.
    if (QLineEdit* edit = EditOf(c)) edit->setReadOnly(locked);
}

// The design is cast to EditControl, so it must be a control of the same kind.
void EditControl::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    SetLocked(static_cast<const EditControl&>(design).Locked());
}

// A pick-only list has no selection of its own and reports 0; SelLength does the same.
int EditControl::SelStart() const {
    const QLineEdit* edit = EditOf(impl());
    return edit != nullptr ? EditSelStart(edit) : 0;
}

void EditControl::SetSelStart(int start) {
    if (QLineEdit* edit = EditOf(impl())) EditSetSelStart(impl(), edit, start);
}

int EditControl::SelLength() const {
    const QLineEdit* edit = EditOf(impl());
    return edit != nullptr ? EditSelLength(edit) : 0;
}

void EditControl::SetSelLength(int length) {
    if (QLineEdit* edit = EditOf(impl())) EditSetSelLength(impl(), edit, length);
}

std::string EditControl::SelText() const {
    const QLineEdit* edit = EditOf(impl());
    return edit != nullptr ? S(edit->selectedText()) : std::string();
}

void EditControl::SetSelText(const std::string& text) {
    QLineEdit* edit = EditOf(impl());
    // Change is raised only when the inserted text actually altered the field.
    if (edit != nullptr && EditSetSelText(impl(), edit, text)) detail::RaiseEvent(true, Change);
}

// ---- TextBox ----

TextBox::TextBox(Container& container, std::string name, int index)
    : EditControl(ControlKind::TextBox, container, std::move(name), index),
      AlignmentPart(static_cast<Control&>(*this)) {
    auto* edit = new QLineEdit(detail::ContainerWidget(container));
    detail::Attach(impl(), edit, 1215, 315);
    // The validator reads maxLength through the filter on each check, so a later SetMaxLength
    // takes effect without reinstalling it.
    edit->setValidator(new MaxLengthValidator(edit, impl().filter));
    detail::ForwardSignal(impl(), edit, &QLineEdit::textChanged, &TextBox::Change);
}

std::string TextBox::Text() const {
    return S(detail::WidgetAs<QLineEdit>(impl())->text());
}

void TextBox::SetText(const std::string& text) {
    ControlImpl& c = impl();
    auto* edit = detail::WidgetAs<QLineEdit>(c);
    const QString value = Q(text);
    // Setting the text it already has returns early and raises no Change.
    if (edit->text() == value) return;
    {
        ProgramChange change(c);
        edit->setText(value);
        // The cursor is moved back to the start of the new text.
        edit->setCursorPosition(0);
    }
    detail::RaiseEvent(true, Change);
}

int TextBox::MaxLength() const {
    return impl().maxLength;
}

// Zero means no limit, as the validator treats it. The current text is not shortened; the limit
// applies at the next edit.
void TextBox::SetMaxLength(int length) {
    if (length < 0) InvalidValue(impl());
    impl().maxLength = length;
}

std::string TextBox::PasswordChar() const {
    return impl().passwordChar;
}

// Only emptiness matters to the widget: any non-empty string turns on password echo, while the
// string itself is kept in passwordChar.
void TextBox::SetPasswordChar(const std::string& passwordChar) {
    impl().passwordChar = passwordChar;
    detail::WidgetAs<QLineEdit>(impl())->setEchoMode(passwordChar.empty() ? QLineEdit::Normal
                                                                          : QLineEdit::Password);
}

void TextBox::CopyFrom(const Control& design) {
    EditControl::CopyFrom(design);
    const auto& d = static_cast<const TextBox&>(design);
    // MaxLength and PasswordChar are copied through their setters. The text is then written
    // directly under ProgramChange instead of through SetText, which would raise Change.
    SetMaxLength(d.MaxLength());
    SetPasswordChar(d.PasswordChar());
    ProgramChange change(impl());  // a new element raises no events
    detail::WidgetAs<QLineEdit>(impl())->setText(Q(d.Text()));
}

// ---- ComboBox ----

namespace {

// Connects the line edit of an editable combo box: typing raises Change; clicks into it validate.
void SetUpComboEdit(ControlImpl& c, QComboBox* combo) {
    // NoInsert keeps Enter from adding the typed text to the list as a new entry.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);  // no automatic completion: the typed text stays as typed
    QLineEdit* edit = combo->lineEdit();
    // A pick-only box has no line edit to connect.
    if (edit == nullptr) return;
    edit->setReadOnly(c.locked);
    detail::WatchWidget(c, edit);
    // textEdited fires only on user edits, not on setText, so text the program sets does not raise
    // Change through this connection.
    detail::ForwardSignal(c, edit, &QLineEdit::textEdited, &ComboBox::Change);
}

// Sets the selection without losing an editable box's typed text when it becomes none.
void SetComboIndex(ControlImpl& c, QComboBox* combo, int index) {
    ProgramChange change(c);
    if (index == -1 && combo->isEditable()) {
        const QString typed = combo->lineEdit()->text();
        // For an editable box, Qt's setCurrentIndex(-1) clears the line edit. The typed text is
        // therefore saved first and put back, so "abc" typed over a selected entry stays "abc"
        // after the selection is cleared.
        combo->setCurrentIndex(-1);
        combo->lineEdit()->setText(typed);
    } else {
        combo->setCurrentIndex(index);
    }
}

}  // namespace

ComboBox::ComboBox(Container& container, std::string name, int index)
    : EditControl(ControlKind::ComboBox, container, std::move(name), index) {
    ControlImpl& c = impl();
    auto* combo = new ComboWidget(detail::ContainerWidget(container));
    // A new combo box starts editable, matching the DropdownCombo style recorded on the next
    // lines.
    combo->setEditable(true);
    detail::RegisterComboAccessible(combo);
    c.style = combostyle::DropdownCombo;
    detail::Attach(c, combo, 1215, 315);
    SetUpComboEdit(c, combo);
    // activated fires on the user's choice of an entry; selections made by the program raise Click
    // in SetListIndex instead.
    detail::ForwardSignal(c, combo, &QComboBox::activated, &Control::Click);
}

int ComboBox::Style() const {
    return impl().style;
}

void ComboBox::SetStyle(int style) {
    ControlImpl& c = impl();
    // Only the two drop-down styles are accepted; the same style as now returns early.
    if (style != combostyle::DropdownCombo && style != combostyle::DropdownList) {
        InvalidValue(c);
    }
    if (style == c.style) return;
    auto* combo = detail::WidgetAs<ComboWidget>(c);
    c.style = style;
    {
        ProgramChange change(c);
        // Switching editability makes Qt create or drop the line edit, so a new one must be
        // connected again below.
        combo->setEditable(style == combostyle::DropdownCombo);
    }
    if (combo->isEditable()) SetUpComboEdit(c, combo);
    detail::ApplyGeometry(c);
}

std::string ComboBox::Text() const {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    if (combo->isEditable()) return S(combo->lineEdit()->text());
    // A pick-only list with nothing selected reports an empty string.
    return combo->currentIndex() >= 0 ? S(combo->currentText()) : std::string();
}

void ComboBox::SetText(const std::string& text) {
    ControlImpl& c = impl();
    auto* combo = detail::WidgetAs<QComboBox>(c);
    if (combo->isEditable()) {
        const QString value = Q(text);
        if (combo->lineEdit()->text() == value) return;
        {
            ProgramChange change(c);
            combo->lineEdit()->setText(value);
            combo->lineEdit()->setCursorPosition(0);
        }
        detail::RaiseEvent(true, Change);
        return;
    }
    // A pick-only list can only take the text of an existing entry. The match is exact but
    // case-insensitive, so "RED" selects "Red"; an unknown text raises PropertyReadOnly.
    const int found = FindString(text, true);
    if (found < 0) Raise(winerr::PropertyReadOnly, c.name, "'Text' property is read-only");
    SetListIndex(found);
}

void ComboBox::AddItem(const std::string& text, int index) {
    ControlImpl& c = impl();
    auto* combo = detail::WidgetAs<QComboBox>(c);
    // -1 appends; any index from 0 to the count inserts before that position.
    if (index < -1 || index > combo->count()) {
        Raise(winerr::InvalidProcedureCall, c.name, "Invalid procedure call or argument");
    }
    const int before = combo->currentIndex();
    const QString typed = combo->isEditable() ? combo->lineEdit()->text() : QString();
    const int position = index < 0 ? combo->count() : index;
    ProgramChange change(c);
    combo->insertItem(position, Q(text));
    // NewIndex records where the last entry went, e.g. 3 after appending to a list of three.
    c.newIndex = position;
    // Adding to an empty list selects nothing (Qt would select the first entry).
    if (before == -1 && combo->currentIndex() != -1) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->lineEdit()->setText(typed);
    }
}

void ComboBox::RemoveItem(int index) {
    ControlImpl& c = impl();
    auto* combo = detail::WidgetAs<QComboBox>(c);
    if (index < 0 || index >= combo->count()) {
        Raise(winerr::InvalidProcedureCall, c.name, "Invalid procedure call or argument");
    }
    // The typed text is saved before removal because clearing the selection empties an editable
    // box's line edit.
    const bool wasSelected = combo->currentIndex() == index;
    const QString typed = combo->isEditable() ? combo->lineEdit()->text() : QString();
    ProgramChange change(c);
    combo->removeItem(index);
    // Removing the selected entry leaves nothing selected.
    if (wasSelected) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->lineEdit()->setText(typed);
    }
    // NewIndex is clamped into the shortened list. With three entries and NewIndex 2, removing one
    // leaves NewIndex 1; removing the last entry leaves -1.
    if (c.newIndex >= combo->count()) c.newIndex = combo->count() - 1;
}

// Clearing empties both the list and the typed text, resets NewIndex to -1 and raises no event.
void ComboBox::Clear() {
    ControlImpl& c = impl();
    auto* combo = detail::WidgetAs<QComboBox>(c);
    ProgramChange change(c);
    combo->clear();
    if (combo->isEditable()) combo->lineEdit()->clear();
    c.newIndex = -1;
}

int ComboBox::ListCount() const {
    return detail::WidgetAs<QComboBox>(impl())->count();
}

std::string ComboBox::List(int index) const {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    // An out-of-range index reads as an empty string rather than an error, unlike SetList and
    // ItemData.
    if (index < 0 || index >= combo->count()) return {};
    return S(combo->itemText(index));
}

void ComboBox::SetList(int index, const std::string& text) {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    if (index < 0 || index >= combo->count()) InvalidArrayIndex(impl());
    ProgramChange change(impl());
    combo->setItemText(index, Q(text));
}

std::int32_t ComboBox::ItemData(int index) const {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    if (index < 0 || index >= combo->count()) InvalidArrayIndex(impl());
    // An entry never given data holds an invalid QVariant, whose toInt() gives 0.
    return combo->itemData(index).toInt();
}

void ComboBox::SetItemData(int index, std::int32_t data) {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    if (index < 0 || index >= combo->count()) InvalidArrayIndex(impl());
    combo->setItemData(index, QVariant(static_cast<int>(data)));
}

int ComboBox::NewIndex() const {
    return impl().newIndex;
}

int ComboBox::ListIndex() const {
    return detail::WidgetAs<QComboBox>(impl())->currentIndex();
}

void ComboBox::SetListIndex(int index) {
    ControlImpl& c = impl();
    auto* combo = detail::WidgetAs<QComboBox>(c);
    // -1 clears the selection. Choosing the current index again raises no Click.
    if (index < -1 || index >= combo->count()) InvalidValue(c);
    if (index == combo->currentIndex()) return;
    SetComboIndex(c, combo, index);
    detail::RaiseEvent(true, Click);
}

int ComboBox::FindString(const std::string& text, bool exact, int startAfter) const {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    const QString needle = Q(text);
    const int count = combo->count();
    if (needle.isEmpty() || count == 0) return -1;
    // The search starts after startAfter and wraps around the list. A startAfter below -1 or past
    // the end searches from the first entry. With 4 entries and startAfter 2, entries 3, 0, 1, 2
    // are checked in that order; an empty needle finds nothing.
    const int start = (startAfter < -1 || startAfter >= count) ? -1 : startAfter;
    for (int step = 1; step <= count; ++step) {
        const int i = (start + step) % count;
        const QString item = combo->itemText(i);
        const bool match = exact ? item.compare(needle, Qt::CaseInsensitive) == 0
                                 : item.startsWith(needle, Qt::CaseInsensitive);
        if (match) return i;
    }
    return -1;
}

int ComboBox::DroppedWidth() const {
    return impl().droppedWidth;
}

void ComboBox::SetDroppedWidth(int pixels) {
    if (pixels < 0) InvalidValue(impl());
    impl().droppedWidth = pixels;
    // The width is a minimum for the drop-down list's view, so the list can still grow wider than
    // this.
    detail::WidgetAs<QComboBox>(impl())->view()->setMinimumWidth(pixels);
}

void ComboBox::CopyFrom(const Control& design) {
    EditControl::CopyFrom(design);
    const auto& d = static_cast<const ComboBox&>(design);
    // EditControl::CopyFrom runs first, so the locked state is already stored when SetStyle
    // connects a newly created line edit.
    SetStyle(d.Style());
    SetDroppedWidth(d.DroppedWidth());
}

}  // namespace kw
