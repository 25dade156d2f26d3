/*
 * Implements the concrete control wrappers: label, text box, combo box, check box, option button,
 * command button, frame, scroll bar and line. Each constructor creates its Qt widget inside the
 * container's widget, stores default twip sizes and hands the widget to detail::Attach. User
 * actions arrive through Qt signals connected with the control's filter as context. Each handler
 * finds the ControlImpl through the filter, ignores the signal while a ProgramChange is open
 * (programmatic > 0), and calls RaiseEvent(false, ...). Setters make their widget changes inside a
 * ProgramChange and then call RaiseEvent(true, ...) themselves, so each change raises its event
 * exactly once. Small widget subclasses adjust Qt behaviour, and text positions are counted in
 * code points.
 */
#include "platform/winui/controls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QValidator>
#include <algorithm>

#include "platform/automation/error.h"
#include "platform/winui/application.h"
#include "platform/winui/internal.h"

namespace kw {

using detail::Access;
using detail::ControlFilter;
using detail::ControlImpl;
using detail::ProgramChange;
using detail::Q;
using detail::S;

namespace detail {

// Reports InvalidProcedureCall under the control's name, with a message saying its widget is gone.
void WidgetGone(const ControlImpl& control) {
    Raise(winerr::InvalidProcedureCall, control.name, "The control no longer exists");
}

}  // namespace detail

namespace {

// Callers test a range and call this in place of storing the value. [[noreturn]] lets the test
// read as a guard with no else branch.
[[noreturn]] void InvalidValue(const ControlImpl& c) {
    Raise(winerr::InvalidPropertyValue, c.name, "Invalid property value");
}

// Used by the combo box's List and ItemData accessors when an index lies outside 0..ListCount-1.
[[noreturn]] void InvalidArrayIndex(const ControlImpl& c) {
    Raise(381, c.name, "Invalid property array index");
}

// Gives only the horizontal flag; each caller adds its own vertical flag (AlignTop for labels,
// AlignVCenter for text boxes). Any value other than Right or Center falls back to left.
Qt::Alignment TextAlignment(int alignment) {
    switch (alignment) {
        case align::Right:
            return Qt::AlignRight;
        case align::Center:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
    }
}

// Accepts 0..highest. Labels and text boxes pass align::Center as the highest value; check boxes
// and option buttons pass align::Right.
void CheckAlignment(const ControlImpl& c, int alignment, int highest) {
    if (alignment < 0 || alignment > highest) InvalidValue(c);
}

// ---- widgets ----

// Keeps typed and pasted text within MaxLength code points; a text the program made longer can
// still be shortened.
class MaxLengthValidator : public QValidator {
  public:
    // The validator takes the edit as its Qt parent, so it is destroyed with the edit. The filter
    // supplies the current MaxLength on each call.
    MaxLengthValidator(QLineEdit* edit, ControlFilter* filter)
        : QValidator(edit), edit_(edit), filter_(filter) {}
    State validate(QString& input, int& /*position*/) const override {
        // A filter that no longer has a control, or a MaxLength of 0, means no limit.
        const ControlImpl* c = filter_->control();
        if (c == nullptr || c->maxLength <= 0) return Acceptable;
        const int length = detail::CodePoints(input);
        // A text the program set past the limit may still be shortened. Example: MaxLength 5,
        // SetText("abcdefg") gives 7 code points. Deleting one gives 6 < 7, which is accepted;
        // typing an eighth gives 8, which is rejected. A surrogate pair counts once.
        if (length <= c->maxLength || length < detail::CodePoints(edit_->text())) {
            return Acceptable;
        }
        return Invalid;
    }

  private:
    // The edit whose current text is compared with the proposed input.
    QLineEdit* edit_;
    // Connected to the wrapper's ControlImpl, read anew on each validation.
    ControlFilter* filter_;
};

// A combo box that ComboBox::SetLocked can freeze. While locked, the list, the wheel and the keys
// that change the selection are swallowed, and other keys still reach Qt.
class ComboWidget : public QComboBox {
  public:
    using QComboBox::QComboBox;
    // Set only by ComboBox::SetLocked, together with read-only on the line edit.
    bool locked = false;
    // Because showPopup is virtual, ComboAccessible's show-menu action is blocked by the lock as
    // well.
    void showPopup() override {
        if (!locked) QComboBox::showPopup();
    }

  protected:
    void wheelEvent(QWheelEvent* event) override {
        // Ignoring the event lets the wheel pass on to the parent instead of stepping through the
        // entries.
        if (locked) {
            event->ignore();
            return;
        }
        QComboBox::wheelEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (locked) {
            const int key = event->key();
            // Arrows, page keys and F4 always change the selection. In a list-style box, Home, End
            // and printable characters do too, because they jump to an entry. In an editable box
            // those keys act on the read-only line edit, so they pass through.
            const bool changesSelection =
                key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                key == Qt::Key_PageDown || key == Qt::Key_F4 ||
                (!isEditable() && (key == Qt::Key_Home || key == Qt::Key_End ||
                                   (!event->text().isEmpty() && event->text().at(0).isPrint())));
            if (changesSelection) {
                // The event is accepted rather than ignored, so the key does not travel on to the
                // parent either.
                event->accept();
                return;
            }
        }
        QComboBox::keyPressEvent(event);
    }
};

// A check box whose click goes from checked to clear and from clear or grayed to checked.
class CheckWidget : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    // Qt's tristate cycle would pass through partially checked. Here a click goes Checked to
    // Unchecked, and Unchecked or PartiallyChecked to Checked. Grayed therefore comes only from
    // CheckBox::SetValue.
    void nextCheckState() override {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

// An option button that a click selects but never clears (the group's exclusivity is kept by
// the wrapper, per container).
class RadioWidget : public QRadioButton {
  public:
    using QRadioButton::QRadioButton;

  protected:
    void nextCheckState() override {
        // Only a chosen state is set here. The other buttons of the container are cleared by
        // ClearOtherOptions in the wrapper's clicked handler.
        if (!isChecked()) setChecked(true);
    }
};

// What assistive technology sees of an option button: the group's exclusivity is the wrapper's
// (the widget is not auto-exclusive, so that the program can clear a chosen button), which makes
// Qt's own interface call it a check box. It is a radio button, checkable, checked while chosen, and
// pressing it chooses it.
class RadioAccessible : public QAccessibleWidget {
  public:
    // The role is fixed to RadioButton when the interface is created.
    explicit RadioAccessible(RadioWidget* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // Read from the button at each query, so it follows both clicks and SetValue.
        s.checked = Button()->isChecked();
        return s;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // The press action is listed first, and only while the button is enabled.
        if (widget()->isEnabled()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // click() emits clicked, so an assistive press goes through the same handler as a
            // mouse click: it clears the other options and raises Click.
            if (widget()->isEnabled()) Button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  private:
    // The constructor accepts only a RadioWidget, so widget() is a radio button here.
    QRadioButton* Button() const { return static_cast<QRadioButton*>(widget()); }
};

// What assistive technology sees of a combo box: named by what a user reads for it (its
// accessible name: the label before it), where Qt's own interface on Linux would name it by the
// entry it shows. The entry shown is its value; its list is its child; pressing it opens the list.
class ComboAccessible : public QAccessibleWidget {
  public:
    // Like RadioAccessible, this is registered per widget by the ComboBox constructor.
    explicit ComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override {
        // In an editable box, currentText is the line edit's text, so the value reads what the
        // user typed.
        if (t == QAccessible::Value) return Combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // Expanded means the popup list view is currently shown.
        s.expanded = Combo()->view() != nullptr && Combo()->view()->isVisible();
        s.editable = Combo()->isEditable();
        return s;
    }
    // The list view is the only child; a combo without a view reports none.
    int childCount() const override { return Combo()->view() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index != 0 || Combo()->view() == nullptr) return nullptr;
        return QAccessible::queryAccessibleInterface(Combo()->view());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Any interface other than the view's gives -1.
        return child != nullptr && child->object() == Combo()->view() ? 0 : -1;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // Show-menu is offered first, only while the box is enabled.
        if (widget()->isEnabled()) names.prepend(showMenuAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction()) {
            // This calls the virtual showPopup, so a locked ComboWidget keeps its list closed.
            if (widget()->isEnabled()) Combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

// The vertical scroll bar as the original drew it when it is only two arrows high: the upper half
// is the up arrow (lowers the value), the lower half the down arrow (raises it).
class UpDownBar : public QAbstractSlider {
  public:
    // Defaults that the ScrollBar setters may change: 0..32767, with both single and page step 1,
    // so each arrow click moves by one.
    explicit UpDownBar(QWidget* parent) : QAbstractSlider(parent) {
        setOrientation(Qt::Vertical);
        setRange(0, 32767);
        setSingleStep(1);
        setPageStep(1);
    }
    // 17x34 pixels, two square arrow buttons.
    QSize sizeHint() const override { return {17, 34}; }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        // Draws two bevel buttons stacked vertically; the pressed one is sunken. The arrow is
        // inset by a quarter of the button's shorter side, at least 2 pixels. Example: a 17x34 bar
        // has 17x17 halves, the inset is max(2, 17/4 = 4) = 4, and the arrow is drawn in a 9x9
        // rectangle.
        QPainter painter(this);
        for (int part = 0; part < 2; ++part) {
            QStyleOptionButton option;
            option.initFrom(this);
            option.rect = PartRect(part);
            option.state |= pressed_ == part ? QStyle::State_Sunken : QStyle::State_Raised;
            style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
            QStyleOption arrow = option;
            const int inset = std::max(2, std::min(option.rect.width(), option.rect.height()) / 4);
            arrow.rect = option.rect.adjusted(inset, inset, -inset, -inset);
            style()->drawPrimitive(
                part == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow,
                &painter, this);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Other buttons are ignored so the parent can handle them.
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // A press at y = 10 on a 34-pixel bar is in the upper half and steps down; a press at y =
        // 20 steps up.
        pressed_ = event->position().y() < height() / 2.0 ? 0 : 1;
        const SliderAction action = pressed_ == 0 ? SliderSingleStepSub : SliderSingleStepAdd;
        update();
        // The first step happens at once; the repeat set next only continues it.
        triggerAction(action);
        // Holding the button repeats the step, as the original's arrows did.
        setRepeatAction(action, 400, 60);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // Releasing stops the repeat and redraws both halves raised.
        pressed_ = -1;
        setRepeatAction(SliderNoAction);
        update();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Up/Down move by SmallChange, PageUp/PageDown by LargeChange, Home/End to Min/Max,
        // matching the arrow halves' direction.
        switch (event->key()) {
            case Qt::Key_Up:
                triggerAction(SliderSingleStepSub);
                break;
            case Qt::Key_Down:
                triggerAction(SliderSingleStepAdd);
                break;
            case Qt::Key_PageUp:
                triggerAction(SliderPageStepSub);
                break;
            case Qt::Key_PageDown:
                triggerAction(SliderPageStepAdd);
                break;
            case Qt::Key_Home:
                triggerAction(SliderToMinimum);
                break;
            case Qt::Key_End:
                triggerAction(SliderToMaximum);
                break;
            default:
                // Any other key is ignored, so it can travel on to the parent.
                event->ignore();
                return;
        }
        event->accept();
    }
    // The wheel never changes the value; the event goes to the parent.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

  private:
    QRect PartRect(int part) const {
        // An odd height gives the remainder to the lower half. Example: height 35 gives an upper
        // half of 17 rows and a lower half of 18.
        const int half = height() / 2;
        return part == 0 ? QRect(0, 0, width(), half) : QRect(0, half, width(), height() - half);
    }
    // -1 when nothing is pressed, otherwise 0 for the upper half or 1 for the lower.
    int pressed_ = -1;
};

class LineWidget : public QWidget {
  public:
    // The widget takes neither clicks nor focus, so controls under its bounding box keep both.
    explicit LineWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    // Both end points are in the widget's own pixel coordinates, set by ApplyLineGeometry.
    QPoint from;
    QPoint to;
    OleColor color = syscolor::WindowText;
    // At least 1; ApplyLineGeometry copies the wrapper's BorderWidth here.
    int penWidth = 1;

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setPen(QPen(detail::ResolveColor(color), penWidth));
        painter.drawLine(from, to);
    }
};

// ---- shared text-selection helpers (code points over a line edit) ----

int EditSelStart(const QLineEdit* edit) {
    // With no selection, SelStart is the cursor position. Qt's UTF-16 index is converted to a
    // code-point count.
    const int start =
        edit->hasSelectedText() ? static_cast<int>(edit->selectionStart()) : edit->cursorPosition();
    return detail::CodePointOffset(edit->text(), start);
}

int EditSelLength(const QLineEdit* edit) {
    // Measured in code points, so a surrogate pair counts as one.
    return edit->hasSelectedText() ? detail::CodePoints(edit->selectedText()) : 0;
}

void EditSetSelStart(const ControlImpl& c, QLineEdit* edit, int start) {
    // Negative starts raise InvalidPropertyValue. A start past the end clamps to the end: text
    // "hello" with start 9 puts the cursor at 5.
    if (start < 0) InvalidValue(c);
    const QString text = edit->text();
    const int clamped = std::min(start, detail::CodePoints(text));
    edit->setCursorPosition(detail::Utf16Offset(text, clamped));
}

void EditSetSelLength(const ControlImpl& c, QLineEdit* edit, int length) {
    if (length < 0) InvalidValue(c);
    const QString text = edit->text();
    // Both ends are clamped to the text, then converted to UTF-16 so a surrogate pair is never
    // split. Example: 10 code points, SelStart 7, length 5 gives end min(10, 12) = 10, so 3 code
    // points are selected.
    const int total = detail::CodePoints(text);
    const int start = std::min(EditSelStart(edit), total);
    const int end = std::min(total, start + length);
    const int from = detail::Utf16Offset(text, start);
    edit->setSelection(from, detail::Utf16Offset(text, end) - from);
}

// Replaces the selection; true when the text changed.
bool EditSetSelText(ControlImpl& c, QLineEdit* edit, const std::string& replacement) {
    const QString before = edit->text();
    // Locked blocks only the user. Read-only is lifted for the insert and restored before the
    // ProgramChange scope ends, so the text signals during the insert are ignored by the handlers.
    const bool readOnly = edit->isReadOnly();
    {
        ProgramChange change(c);
        edit->setReadOnly(false);
        // insert replaces the selection, or inserts at the cursor, and passes the result through
        // MaxLengthValidator. A replacement that would take the text past MaxLength leaves it
        // unchanged.
        edit->insert(Q(replacement));
        edit->setReadOnly(readOnly);
    }
    // Compared with the old text, so an empty replacement over an empty selection raises no
    // Change.
    return edit->text() != before;
}

}  // namespace

namespace detail {

void ApplyLineGeometry(ControlImpl& c) {
    // Returns silently for any wrapper whose widget is not a LineWidget.
    auto* line = dynamic_cast<LineWidget*>(c.widget.data());
    if (line == nullptr) return;
    const int x1 = TwipsToPixelsX(c.x1);
    const int y1 = TwipsToPixelsY(c.y1);
    const int x2 = TwipsToPixelsX(c.x2);
    const int y2 = TwipsToPixelsY(c.y2);
    // The box is padded by the pen width, at least 1 pixel, so a horizontal, vertical or thick
    // line is not clipped at the widget's edge.
    const int pad = std::max(1, c.borderWidth);
    const int left = std::min(x1, x2) - pad;
    const int top = std::min(y1, y2) - pad;
    const int right = std::max(x1, x2) + pad;
    const int bottom = std::max(y1, y2) + pad;
    // Example: end points mapping to pixels (0,0) and (81,0), width 1. Pad 1 gives left -1, top
    // -1, right 82, bottom 1, so the widget is placed at (-1,-1) with size 84x3.
    line->setGeometry(left, top, right - left + 1, bottom - top + 1);
    // End points are moved into widget coordinates. In the example, from becomes (1,1) and to
    // becomes (82,1).
    line->from = QPoint(x1 - left, y1 - top);
    line->to = QPoint(x2 - left, y2 - top);
    line->color = c.borderColor;
    line->penWidth = std::max(1, c.borderWidth);
    line->update();
}

}  // namespace detail

// ---- Label ----

Label::Label(Container& container, std::string name, int index)
    : Control(ControlKind::Label, container, std::move(name), index) {
    ControlImpl& c = impl();
    // Plain text, so a caption is never read as markup. Wrapping is on and text sits top-left,
    // matching the stored defaults.
    auto* label = new QLabel(detail::ContainerWidget(container));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Default size in twips, stored on the impl before the widget is attached.
    c.width = 1215;
    c.height = 255;
    detail::Attach(c, label);
}

std::string Label::Caption() const {
    // Returns the stored caption.
    return impl().caption;
}

void Label::SetCaption(const std::string& caption) {
    // The whole form's accessible names are recomputed, because a label's caption can name the
    // control after it in tab order.
    impl().caption = caption;
    detail::RefreshNames(Access::Impl(ParentForm()));
}

int Label::Alignment() const {
    return impl().alignment;
}

void Label::SetAlignment(int alignment) {
    ControlImpl& c = impl();
    CheckAlignment(c, alignment, align::Center);
    c.alignment = alignment;
    // AlignTop keeps a wrapped caption starting at the top whatever the horizontal alignment.
    detail::WidgetAs<QLabel>(c)->setAlignment(TextAlignment(alignment) | Qt::AlignTop);
}

bool Label::WordWrap() const {
    return impl().wordWrap;
}

void Label::SetWordWrap(bool wrap) {
    impl().wordWrap = wrap;
    // The setting is kept on the impl and applied to the widget.
    detail::WidgetAs<QLabel>(impl())->setWordWrap(wrap);
}

void Label::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    // The list passes an element of the same T, which makes this cast hold. The base properties
    // are copied first, then the label's own.
    const auto& d = static_cast<const Label&>(design);
    SetAlignment(d.Alignment());
    SetWordWrap(d.WordWrap());
    SetCaption(d.Caption());
}

// ---- TextBox ----

TextBox::TextBox(Container& container, std::string name, int index)
    : Control(ControlKind::TextBox, container, std::move(name), index) {
    ControlImpl& c = impl();
    // The validator enforces MaxLength while typing. textChanged fires for both typing and
    // setText, so the handler drops it while a ProgramChange is open and the setters raise Change
    // themselves.
    auto* edit = new QLineEdit(detail::ContainerWidget(container));
    c.width = 1215;
    c.height = 315;
    detail::Attach(c, edit);
    ControlFilter* filter = c.filter;
    edit->setValidator(new MaxLengthValidator(edit, filter));
    // With the filter as context object, Qt breaks the connection when the filter is destroyed.
    QObject::connect(edit, &QLineEdit::textChanged, filter, [filter](const QString&) {
        ControlImpl* ci = filter->control();
        if (ci == nullptr || ci->programmatic > 0) return;
        auto* box = static_cast<TextBox*>(ci->owner);
        detail::RaiseEvent(false, box->Change);
    });
}

std::string TextBox::Text() const {
    return S(detail::WidgetAs<QLineEdit>(impl())->text());
}

void TextBox::SetText(const std::string& text) {
    ControlImpl& c = impl();
    auto* edit = detail::WidgetAs<QLineEdit>(c);
    const QString value = Q(text);
    // An unchanged text raises no Change.
    if (edit->text() == value) return;
    {
        ProgramChange change(c);
        edit->setText(value);
        // Moves the cursor to the start, so the beginning of a long text is what shows.
        edit->setCursorPosition(0);
    }
    // Raised after the ProgramChange scope closes, so the handler's check no longer applies and
    // Change is raised once.
    detail::RaiseEvent(true, Change);
}

bool TextBox::Locked() const {
    return impl().locked;
}

void TextBox::SetLocked(bool locked) {
    impl().locked = locked;
    // Read-only stops typing; SetText and SetSelText still change the text.
    detail::WidgetAs<QLineEdit>(impl())->setReadOnly(locked);
}

int TextBox::MaxLength() const {
    return impl().maxLength;
}

void TextBox::SetMaxLength(int length) {
    // 0 means no limit. A text already longer than the new limit is not cut.
    if (length < 0) InvalidValue(impl());
    impl().maxLength = length;
}

int TextBox::Alignment() const {
    return impl().alignment;
}

void TextBox::SetAlignment(int alignment) {
    ControlImpl& c = impl();
    CheckAlignment(c, alignment, align::Center);
    c.alignment = alignment;
    // AlignVCenter keeps the single line vertically centred.
    detail::WidgetAs<QLineEdit>(c)->setAlignment(TextAlignment(alignment) | Qt::AlignVCenter);
}

std::string TextBox::PasswordChar() const {
    return impl().passwordChar;
}

void TextBox::SetPasswordChar(const std::string& passwordChar) {
    impl().passwordChar = passwordChar;
    // Any non-empty string switches to Password echo, which uses Qt's own mask character; the
    // string itself is only stored and read back.
    detail::WidgetAs<QLineEdit>(impl())->setEchoMode(passwordChar.empty() ? QLineEdit::Normal
                                                                          : QLineEdit::Password);
}

int TextBox::SelStart() const {
    return EditSelStart(detail::WidgetAs<QLineEdit>(impl()));
}
void TextBox::SetSelStart(int start) {
    EditSetSelStart(impl(), detail::WidgetAs<QLineEdit>(impl()), start);
}
int TextBox::SelLength() const {
    return EditSelLength(detail::WidgetAs<QLineEdit>(impl()));
}
void TextBox::SetSelLength(int length) {
    EditSetSelLength(impl(), detail::WidgetAs<QLineEdit>(impl()), length);
}
std::string TextBox::SelText() const {
    return S(detail::WidgetAs<QLineEdit>(impl())->selectedText());
}
void TextBox::SetSelText(const std::string& text) {
    // Change is raised only when EditSetSelText reports that the text actually changed.
    if (EditSetSelText(impl(), detail::WidgetAs<QLineEdit>(impl()), text)) {
        detail::RaiseEvent(true, Change);
    }
}

void TextBox::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    const auto& d = static_cast<const TextBox&>(design);
    // MaxLength is copied before the text. setText is not validated, so a design text longer than
    // the limit is still copied whole.
    SetAlignment(d.Alignment());
    SetLocked(d.Locked());
    SetMaxLength(d.MaxLength());
    SetPasswordChar(d.PasswordChar());
    ProgramChange change(impl());  // a new element raises no events
    detail::WidgetAs<QLineEdit>(impl())->setText(Q(d.Text()));
}

// ---- ComboBox ----

namespace {

// Connects the line edit of an editable combo box: typing raises Change; clicks into it validate.
void SetUpComboEdit(ControlImpl& c, QComboBox* combo) {
    // NoInsert stops Enter from adding the typed text as a new entry.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);  // no automatic completion: the typed text stays as typed
    QLineEdit* edit = combo->lineEdit();
    // A list-style box has no line edit, so there is nothing to connect.
    if (edit == nullptr) return;
    // A newly created edit takes the box's current Locked setting.
    edit->setReadOnly(c.locked);
    detail::WatchWidget(c, edit);
    ControlFilter* filter = c.filter;
    // textEdited reports only typing, not setText, so picking an entry from the list raises Click
    // through activated, not Change.
    QObject::connect(edit, &QLineEdit::textEdited, filter, [filter](const QString&) {
        ControlImpl* ci = filter->control();
        if (ci == nullptr || ci->programmatic > 0) return;
        auto* box = static_cast<ComboBox*>(ci->owner);
        detail::RaiseEvent(false, box->Change);
    });
}

// Sets the selection without losing an editable box's typed text when it becomes none.
void SetComboIndex(ControlImpl& c, QComboBox* combo, int index) {
    // The scope lasts to the end of the function, so the index change and the text restore raise
    // no events.
    ProgramChange change(c);
    if (index == -1 && combo->isEditable()) {
        const QString typed = combo->lineEdit()->text();
        combo->setCurrentIndex(-1);
        // Qt clears an editable box's text when the index becomes -1, so the typed text is saved
        // first and put back. Example: typed "Bo", SetListIndex(-1), and the text stays "Bo".
        combo->lineEdit()->setText(typed);
    } else {
        combo->setCurrentIndex(index);
    }
}

}  // namespace

ComboBox::ComboBox(Container& container, std::string name, int index)
    : Control(ControlKind::ComboBox, container, std::move(name), index) {
    ControlImpl& c = impl();
    auto* combo = new ComboWidget(detail::ContainerWidget(container));
    // Editable by default, which matches the DropdownCombo style stored below.
    combo->setEditable(true);
    // The interface is registered for this widget, so assistive technology uses ComboAccessible
    // for it.
    QAccessible::registerAccessibleInterface(new ComboAccessible(combo));
    c.style = combostyle::DropdownCombo;
    c.width = 1215;
    c.height = 315;
    detail::Attach(c, combo);
    SetUpComboEdit(c, combo);
    ControlFilter* filter = c.filter;
    // activated fires only for a user's choice, not for setCurrentIndex, so a pick from the list
    // raises Click.
    QObject::connect(combo, &QComboBox::activated, filter, [filter](int) {
        ControlImpl* ci = filter->control();
        if (ci == nullptr || ci->programmatic > 0) return;
        auto* box = static_cast<ComboBox*>(ci->owner);
        detail::RaiseEvent(false, box->Click);
    });
}

int ComboBox::Style() const {
    return impl().style;
}

void ComboBox::SetStyle(int style) {
    ControlImpl& c = impl();
    // Only DropdownCombo and DropdownList are accepted; any other value raises
    // InvalidPropertyValue.
    if (style != combostyle::DropdownCombo && style != combostyle::DropdownList) {
        InvalidValue(c);
    }
    // An unchanged style returns before the widget's editability is touched.
    if (style == c.style) return;
    auto* combo = detail::WidgetAs<ComboWidget>(c);
    c.style = style;
    {
        ProgramChange change(c);
        // Switching editability inside a ProgramChange keeps the signals it emits from raising
        // events.
        combo->setEditable(style == combostyle::DropdownCombo);
    }
    // Going editable gives the box a new line edit, which needs the NoInsert policy, the lock and
    // the typing connection again.
    if (combo->isEditable()) SetUpComboEdit(c, combo);
    // The stored twip geometry is applied again after the style change.
    detail::ApplyGeometry(c);
}

std::string ComboBox::Text() const {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    if (combo->isEditable()) return S(combo->lineEdit()->text());
    // A list-style box with nothing selected reads as an empty string.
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
    // A list-style box takes only the text of an existing entry, matched whole and
    // case-insensitively. Example: entries "Red" and "Green", SetText("green") selects index 1 and
    // raises Click if the index changed. A text with no match raises PropertyReadOnly.
    const int found = FindString(text, true);
    if (found < 0) Raise(winerr::PropertyReadOnly, c.name, "'Text' property is read-only");
    SetListIndex(found);
}

bool ComboBox::Locked() const {
    return impl().locked;
}

void ComboBox::SetLocked(bool locked) {
    ControlImpl& c = impl();
    c.locked = locked;
    auto* combo = detail::WidgetAs<ComboWidget>(c);
    // The widget flag blocks the list; read-only blocks typing in the edit, if there is one.
    combo->locked = locked;
    if (combo->lineEdit() != nullptr) combo->lineEdit()->setReadOnly(locked);
}

void ComboBox::AddItem(const std::string& text, int index) {
    ControlImpl& c = impl();
    auto* combo = detail::WidgetAs<QComboBox>(c);
    // -1 appends; 0..count inserts before that position; anything else raises
    // InvalidProcedureCall.
    if (index < -1 || index > combo->count()) {
        Raise(winerr::InvalidProcedureCall, c.name, "Invalid procedure call or argument");
    }
    const int before = combo->currentIndex();
    const QString typed = combo->isEditable() ? combo->lineEdit()->text() : QString();
    const int position = index < 0 ? combo->count() : index;
    ProgramChange change(c);
    combo->insertItem(position, Q(text));
    // NewIndex records where the entry went, including after an insertion in the middle.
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
    // Only 0..count-1 can be removed.
    if (index < 0 || index >= combo->count()) {
        Raise(winerr::InvalidProcedureCall, c.name, "Invalid procedure call or argument");
    }
    const bool wasSelected = combo->currentIndex() == index;
    const QString typed = combo->isEditable() ? combo->lineEdit()->text() : QString();
    ProgramChange change(c);
    combo->removeItem(index);
    // Removing the selected entry leaves nothing selected.
    if (wasSelected) {
        // Qt would select a neighbouring entry; this leaves none selected and keeps the typed
        // text.
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->lineEdit()->setText(typed);
    }
    // NewIndex is kept within the list. Example: 3 entries, NewIndex 2, one removed, so NewIndex
    // becomes 1. An emptied list gives -1.
    if (c.newIndex >= combo->count()) c.newIndex = combo->count() - 1;
}

void ComboBox::Clear() {
    ControlImpl& c = impl();
    auto* combo = detail::WidgetAs<QComboBox>(c);
    ProgramChange change(c);
    // Removes all entries and any typed text inside a ProgramChange, so no Change or Click is
    // raised.
    combo->clear();
    if (combo->isEditable()) combo->lineEdit()->clear();
    c.newIndex = -1;
}

int ComboBox::ListCount() const {
    return detail::WidgetAs<QComboBox>(impl())->count();
}

std::string ComboBox::List(int index) const {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    // Out-of-range reads return an empty string, unlike SetList, which raises.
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
    // Stored as an int on the entry. An entry with no data reads 0, because an empty QVariant
    // converts to 0.
    return combo->itemData(index).toInt();
}

void ComboBox::SetItemData(int index, std::int32_t data) {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    if (index < 0 || index >= combo->count()) InvalidArrayIndex(impl());
    combo->setItemData(index, QVariant(static_cast<int>(data)));
}

int ComboBox::NewIndex() const {
    // -1 after Clear, and also after removals empty the list.
    return impl().newIndex;
}

int ComboBox::ListIndex() const {
    // -1 when no entry is selected.
    return detail::WidgetAs<QComboBox>(impl())->currentIndex();
}

void ComboBox::SetListIndex(int index) {
    ControlImpl& c = impl();
    auto* combo = detail::WidgetAs<QComboBox>(c);
    // -1 (no selection) through count-1 are valid.
    if (index < -1 || index >= combo->count()) InvalidValue(c);
    // Selecting the current entry again raises no Click.
    if (index == combo->currentIndex()) return;
    SetComboIndex(c, combo, index);
    detail::RaiseEvent(true, Click);
}

int ComboBox::FindString(const std::string& text, bool exact, int startAfter) const {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    const QString needle = Q(text);
    const int count = combo->count();
    if (needle.isEmpty() || count == 0) return -1;
    // Out-of-range startAfter values become -1, so the search starts at entry 0.
    const int start = (startAfter < -1 || startAfter >= count) ? -1 : startAfter;
    for (int step = 1; step <= count; ++step) {
        // The search wraps around. Example: 4 entries, startAfter 2, so entries 3, 0, 1, 2 are
        // checked in that order.
        const int i = (start + step) % count;
        const QString item = combo->itemText(i);
        // Exact compares the whole entry, otherwise a prefix; both ignore case. An empty needle or
        // an empty list returns -1 before the loop.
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
    // A minimum width for the popup list; 0 sets no minimum.
    detail::WidgetAs<QComboBox>(impl())->view()->setMinimumWidth(pixels);
}

int ComboBox::SelStart() const {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    // A list-style box has no line edit, so it reads 0 here; SelLength reads 0 and SelText empty,
    // and the selection setters do nothing.
    return combo->lineEdit() != nullptr ? EditSelStart(combo->lineEdit()) : 0;
}

void ComboBox::SetSelStart(int start) {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    if (combo->lineEdit() != nullptr) EditSetSelStart(impl(), combo->lineEdit(), start);
}

int ComboBox::SelLength() const {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    return combo->lineEdit() != nullptr ? EditSelLength(combo->lineEdit()) : 0;
}

void ComboBox::SetSelLength(int length) {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    if (combo->lineEdit() != nullptr) EditSetSelLength(impl(), combo->lineEdit(), length);
}

std::string ComboBox::SelText() const {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    return combo->lineEdit() != nullptr ? S(combo->lineEdit()->selectedText()) : std::string();
}

void ComboBox::SetSelText(const std::string& text) {
    auto* combo = detail::WidgetAs<QComboBox>(impl());
    if (combo->lineEdit() != nullptr && EditSetSelText(impl(), combo->lineEdit(), text)) {
        // Change is raised only if the replacement changed the text.
        detail::RaiseEvent(true, Change);
    }
}

void ComboBox::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    const auto& d = static_cast<const ComboBox&>(design);
    // Style is copied before Locked, so the lock reaches whatever line edit the style leaves. The
    // entries and the text are not copied.
    SetStyle(d.Style());
    SetLocked(d.Locked());
    SetDroppedWidth(d.DroppedWidth());
}

// ---- CheckBox ----

CheckBox::CheckBox(Container& container, std::string name, int index)
    : Control(ControlKind::CheckBox, container, std::move(name), index) {
    ControlImpl& c = impl();
    auto* box = new CheckWidget(detail::ContainerWidget(container));
    // Tristate allows PartiallyChecked for SetValue(Grayed); CheckWidget keeps clicks away from
    // it.
    box->setTristate(true);
    c.width = 1215;
    c.height = 255;
    detail::Attach(c, box);
    ControlFilter* filter = c.filter;
    // clicked comes from the user, not from setCheckState, so Click here is a user event.
    QObject::connect(box, &QAbstractButton::clicked, filter, [filter] {
        ControlImpl* ci = filter->control();
        if (ci == nullptr || ci->programmatic > 0) return;
        detail::RaiseEvent(false, ci->owner->Click);
    });
}

std::string CheckBox::Caption() const {
    return impl().caption;
}

void CheckBox::SetCaption(const std::string& caption) {
    impl().caption = caption;
    // The caption goes to the widget text, and the form's accessible names are refreshed, since a
    // check box can name the control after it.
    detail::WidgetAs<QCheckBox>(impl())->setText(Q(caption));
    detail::RefreshNames(Access::Impl(ParentForm()));
}

int CheckBox::Value() const {
    // Maps Qt's three states to Checked, Grayed and Unchecked.
    switch (detail::WidgetAs<QCheckBox>(impl())->checkState()) {
        case Qt::Checked:
            return check::Checked;
        case Qt::PartiallyChecked:
            return check::Grayed;
        default:
            return check::Unchecked;
    }
}

void CheckBox::SetValue(int value) {
    ControlImpl& c = impl();
    // Values outside Unchecked..Grayed raise InvalidPropertyValue; an unchanged value raises
    // nothing.
    if (value < check::Unchecked || value > check::Grayed) InvalidValue(c);
    if (value == Value()) return;
    {
        ProgramChange change(c);
        detail::WidgetAs<QCheckBox>(c)->setCheckState(value == check::Checked ? Qt::Checked
                                                      : value == check::Grayed
                                                          ? Qt::PartiallyChecked
                                                          : Qt::Unchecked);
    }
    // Click follows any change of value, including to Unchecked or Grayed.
    detail::RaiseEvent(true, Click);
}

int CheckBox::Alignment() const {
    return impl().alignment;
}

void CheckBox::SetAlignment(int alignment) {
    ControlImpl& c = impl();
    CheckAlignment(c, alignment, align::Right);
    c.alignment = alignment;
    // Right alignment mirrors the layout, so the check mark sits on the right of the caption.
    c.widget->setLayoutDirection(alignment == align::Right ? Qt::RightToLeft : Qt::LeftToRight);
}

void CheckBox::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    const auto& d = static_cast<const CheckBox&>(design);
    SetCaption(d.Caption());
    SetAlignment(d.Alignment());
}

// ---- OptionButton ----

OptionButton::OptionButton(Container& container, std::string name, int index)
    : Control(ControlKind::OptionButton, container, std::move(name), index) {
    ControlImpl& c = impl();
    auto* button = new RadioWidget(detail::ContainerWidget(container));
    button->setAutoExclusive(false);
    // Registered for the widget, so that assistive technology finds it before Qt's own choice;
    // it goes with the widget.
    QAccessible::registerAccessibleInterface(new RadioAccessible(button));
    c.width = 1215;
    c.height = 255;
    detail::Attach(c, button);
    ControlFilter* filter = c.filter;
    QObject::connect(button, &QAbstractButton::clicked, filter, [filter] {
        // The other option buttons are cleared before Click runs, so the handler already sees one
        // chosen button.
        ControlImpl* ci = filter->control();
        if (ci == nullptr || ci->programmatic > 0) return;
        detail::ClearOtherOptions(*ci);
        detail::RaiseEvent(false, ci->owner->Click);
    });
}

std::string OptionButton::Caption() const {
    return impl().caption;
}

void OptionButton::SetCaption(const std::string& caption) {
    impl().caption = caption;
    detail::WidgetAs<QRadioButton>(impl())->setText(Q(caption));
    detail::RefreshNames(Access::Impl(ParentForm()));
}

bool OptionButton::Value() const {
    // Read straight from the widget; ClearOtherOptions keeps at most one chosen per container.
    return detail::WidgetAs<QRadioButton>(impl())->isChecked();
}

void OptionButton::SetValue(bool selected) {
    ControlImpl& c = impl();
    auto* button = detail::WidgetAs<QRadioButton>(c);
    // Setting the current state again raises nothing.
    if (button->isChecked() == selected) return;
    {
        ProgramChange change(c);
        button->setChecked(selected);
    }
    if (!selected) return;  // clearing an option button raises nothing
    // The other buttons are cleared only after this one is chosen, and Click comes last.
    detail::ClearOtherOptions(c);
    detail::RaiseEvent(true, Click);
}

int OptionButton::Alignment() const {
    return impl().alignment;
}

void OptionButton::SetAlignment(int alignment) {
    ControlImpl& c = impl();
    CheckAlignment(c, alignment, align::Right);
    c.alignment = alignment;
    // Same as the check box: Right mirrors the layout so the circle sits after the caption.
    c.widget->setLayoutDirection(alignment == align::Right ? Qt::RightToLeft : Qt::LeftToRight);
}

void OptionButton::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    const auto& d = static_cast<const OptionButton&>(design);
    SetCaption(d.Caption());
    SetAlignment(d.Alignment());
}

// ---- CommandButton ----

CommandButton::CommandButton(Container& container, std::string name, int index)
    : Control(ControlKind::CommandButton, container, std::move(name), index) {
    ControlImpl& c = impl();
    auto* button = new QPushButton(detail::ContainerWidget(container));
    // With autoDefault off, taking the focus does not make the button default; only SetDefault
    // does.
    button->setAutoDefault(false);
    c.width = 1215;
    c.height = 375;
    detail::Attach(c, button);
    ControlFilter* filter = c.filter;
    QObject::connect(button, &QAbstractButton::clicked, filter, [filter] {
        ControlImpl* ci = filter->control();
        if (ci == nullptr || ci->programmatic > 0) return;
        detail::RaiseEvent(false, ci->owner->Click);
    });
}

std::string CommandButton::Caption() const {
    return impl().caption;
}

void CommandButton::SetCaption(const std::string& caption) {
    impl().caption = caption;
    detail::WidgetAs<QPushButton>(impl())->setText(Q(caption));
    detail::RefreshNames(Access::Impl(ParentForm()));
}

bool CommandButton::Default() const {
    return impl().isDefault;
}

void CommandButton::SetDefault(bool isDefault) {
    if (isDefault) {
        // Walks every control in the form's tab order and clears the flag and Qt default on each
        // other command button, so at most one per form is default.
        for (Control* control : Access::Impl(ParentForm()).tabOrder) {
            ControlImpl& other = Access::Impl(*control);
            if (control == this || other.kind != ControlKind::CommandButton) continue;
            other.isDefault = false;
            // A control whose widget is gone or is not a push button is skipped.
            if (auto* button = dynamic_cast<QPushButton*>(other.widget.data())) {
                button->setDefault(false);
            }
        }
    }
    impl().isDefault = isDefault;
    // Setting false clears only this button; the others are left as they are.
    detail::WidgetAs<QPushButton>(impl())->setDefault(isDefault);
}

bool CommandButton::Cancel() const {
    return impl().isCancel;
}

void CommandButton::SetCancel(bool isCancel) {
    if (isCancel) {
        // Clears the flag on every other control of the form; only the flag changes, no widget
        // state.
        for (Control* control : Access::Impl(ParentForm()).tabOrder) {
            if (control != this) Access::Impl(*control).isCancel = false;
        }
    }
    impl().isCancel = isCancel;
}

void CommandButton::PerformClick() {
    const ControlImpl& c = impl();
    // Does nothing when the widget is gone, hidden within its window or disabled. isVisibleTo
    // checks against the window, so a form not yet shown still counts its visible buttons.
    if (!c.widget || !c.widget->isVisibleTo(c.widget->window()) || !c.widget->isEnabled()) return;
    // Click is raised as a program change, so an exception from it goes to the caller of
    // PerformClick.
    detail::RaiseEvent(true, Click);
}

void CommandButton::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    SetCaption(static_cast<const CommandButton&>(design).Caption());
}

// ---- Frame ----

Frame::Frame(Container& container, std::string name, int index)
    : Control(ControlKind::Frame, container, std::move(name), index) {
    ControlImpl& c = impl();
    auto* box = new QGroupBox(detail::ContainerWidget(container));
    // A frame is both control and container. Its site points at the group box, so controls made
    // with the frame as container live inside it, and site.form answers ParentForm.
    detail::ContainerSite& site = Access::Site(static_cast<const Container&>(*this));
    site.widget = box;
    site.form = &container.ParentForm();
    // Default frame size in twips, larger than the other controls so it can hold them.
    c.width = 1815;
    c.height = 1215;
    detail::Attach(c, box);
}

std::string Frame::Caption() const {
    return impl().caption;
}

void Frame::SetCaption(const std::string& caption) {
    impl().caption = caption;
    detail::WidgetAs<QGroupBox>(impl())->setTitle(Q(caption));
    // Qualified because both bases declare ParentForm, and an unqualified call would be ambiguous.
    detail::RefreshNames(Access::Impl(Control::ParentForm()));
}

void Frame::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    SetCaption(static_cast<const Frame&>(design).Caption());
}

// ---- ScrollBar ----

ScrollBar::ScrollBar(Container& container, std::string name, int index)
    : Control(ControlKind::ScrollBar, container, std::move(name), index) {
    ControlImpl& c = impl();
    auto* bar = new UpDownBar(detail::ContainerWidget(container));
    // Default is tall and narrow, fitting the vertical up-down bar.
    c.width = 255;
    c.height = 1215;
    detail::Attach(c, bar);
    ControlFilter* filter = c.filter;
    // valueChanged also fires for setValue and range changes. Those happen inside ProgramChange
    // scopes and are dropped, so arrow clicks and keys raise Change.
    QObject::connect(bar, &QAbstractSlider::valueChanged, filter, [filter](int) {
        ControlImpl* ci = filter->control();
        if (ci == nullptr || ci->programmatic > 0) return;
        detail::RaiseEvent(false, static_cast<ScrollBar*>(ci->owner)->Change);
    });
}

int ScrollBar::Value() const {
    return detail::WidgetAs<QAbstractSlider>(impl())->value();
}

void ScrollBar::SetValue(int value) {
    ControlImpl& c = impl();
    auto* bar = detail::WidgetAs<QAbstractSlider>(c);
    // Values outside Min..Max raise InvalidPropertyValue; the same value raises nothing.
    if (value < bar->minimum() || value > bar->maximum()) InvalidValue(c);
    if (value == bar->value()) return;
    {
        ProgramChange change(c);
        bar->setValue(value);
    }
    detail::RaiseEvent(true, Change);
}

int ScrollBar::Min() const {
    return detail::WidgetAs<QAbstractSlider>(impl())->minimum();
}
int ScrollBar::Max() const {
    return detail::WidgetAs<QAbstractSlider>(impl())->maximum();
}

void ScrollBar::SetMin(int min) {
    ControlImpl& c = impl();
    auto* bar = detail::WidgetAs<QAbstractSlider>(c);
    // Qt pulls the value into the new range, and also raises Max when it falls below the new Min.
    // Example: value 3, SetMin(10) gives value 10 and raises one Change.
    const int before = bar->value();
    {
        ProgramChange change(c);
        bar->setMinimum(min);
    }
    if (bar->value() != before) detail::RaiseEvent(true, Change);
}

void ScrollBar::SetMax(int max) {
    ControlImpl& c = impl();
    auto* bar = detail::WidgetAs<QAbstractSlider>(c);
    const int before = bar->value();
    {
        ProgramChange change(c);
        bar->setMaximum(max);
    }
    // Likewise for Max: a value above the new Max drops to it, and Change is raised only if the
    // value moved.
    if (bar->value() != before) detail::RaiseEvent(true, Change);
}

int ScrollBar::SmallChange() const {
    return detail::WidgetAs<QAbstractSlider>(impl())->singleStep();
}

void ScrollBar::SetSmallChange(int change) {
    // Negative steps raise InvalidPropertyValue; 0 is accepted.
    if (change < 0) InvalidValue(impl());
    detail::WidgetAs<QAbstractSlider>(impl())->setSingleStep(change);
}

int ScrollBar::LargeChange() const {
    return detail::WidgetAs<QAbstractSlider>(impl())->pageStep();
}

void ScrollBar::SetLargeChange(int change) {
    // Negative steps raise InvalidPropertyValue; 0 is accepted.
    if (change < 0) InvalidValue(impl());
    detail::WidgetAs<QAbstractSlider>(impl())->setPageStep(change);
}

void ScrollBar::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    const auto& d = static_cast<const ScrollBar&>(design);
    auto* bar = detail::WidgetAs<QAbstractSlider>(impl());
    ProgramChange change(impl());
    // The range is set before the value, so the copied value fits. Everything runs in one
    // ProgramChange and no Change is raised.
    bar->setRange(d.Min(), d.Max());
    bar->setSingleStep(d.SmallChange());
    bar->setPageStep(d.LargeChange());
    bar->setValue(d.Value());
}

// ---- Line ----

Line::Line(Container& container, std::string name, int index)
    : Control(ControlKind::Line, container, std::move(name), index) {
    ControlImpl& c = impl();
    auto* line = new LineWidget(detail::ContainerWidget(container));
    // The default line runs 1215 twips along x from its first point.
    c.x2 = 1215;
    detail::Attach(c, line);
}

double Line::X1() const {
    return impl().x1;
}
double Line::Y1() const {
    return impl().y1;
}
double Line::X2() const {
    return impl().x2;
}
double Line::Y2() const {
    return impl().y2;
}
// Each single-point setter passes the other three current coordinates to SetPoints, which does all
// the work.
void Line::SetX1(double twips) {
    SetPoints(twips, impl().y1, impl().x2, impl().y2);
}
void Line::SetY1(double twips) {
    SetPoints(impl().x1, twips, impl().x2, impl().y2);
}
void Line::SetX2(double twips) {
    SetPoints(impl().x1, impl().y1, twips, impl().y2);
}
void Line::SetY2(double twips) {
    SetPoints(impl().x1, impl().y1, impl().x2, twips);
}

void Line::SetPoints(double x1, double y1, double x2, double y2) {
    ControlImpl& c = impl();
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    // The bounding box makes Left/Top/Width/Height read the line's extent. Example: (500,300) to
    // (100,300) gives left 100, top 300, width 400, height 0.
    c.left = std::min(x1, x2);
    c.top = std::min(y1, y2);
    c.width = std::abs(x2 - x1);
    c.height = std::abs(y2 - y1);
    // The widget's geometry comes from the end points, padded by the pen width, not from the
    // stored box.
    detail::ApplyLineGeometry(c);
}

OleColor Line::BorderColor() const {
    return impl().borderColor;
}

void Line::SetBorderColor(OleColor color) {
    impl().borderColor = color;
    // Colour and width changes go through the same geometry pass, which also repaints.
    detail::ApplyLineGeometry(impl());
}

int Line::BorderWidth() const {
    return impl().borderWidth;
}

void Line::SetBorderWidth(int pixels) {
    // Widths below 1 pixel raise InvalidPropertyValue.
    if (pixels < 1) InvalidValue(impl());
    impl().borderWidth = pixels;
    detail::ApplyLineGeometry(impl());
}

void Line::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    const auto& d = static_cast<const Line&>(design);
    SetBorderColor(d.BorderColor());
    SetBorderWidth(d.BorderWidth());
    // SetPoints comes last, so Left/Top/Width/Height come from the copied end points.
    SetPoints(d.X1(), d.Y1(), d.X2(), d.Y2());
}

}  // namespace kw
