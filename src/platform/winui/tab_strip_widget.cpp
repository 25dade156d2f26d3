// The tab strip's widget: the tabs in one row or in several rotating rows, drawn with the style's
// own tab pieces, and what assistive technology sees of the rows (a page tab list).
#include "platform/winui/tab_strip_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/winui/internal.h"

namespace kw::detail {

// The tabs themselves: their keys, captions, images and the selection. Shown as the strip's one
// row when the tabs fit in it (or MultiRow is off); otherwise hidden, and the rows view draws the
// tabs from it. It lets that view ask for each tab's size and drawing options.
class ModelTabBar : public QTabBar {
  public:
    explicit ModelTabBar(QWidget* parent) : QTabBar(parent) {}
    QSize TabSize(int index) const { return tabSizeHint(index); }
    void TabOption(QStyleOptionTab* option, int index) const { initStyleOption(option, index); }
};

// The tabs in several rows. The rows are filled in tab order, each as far as the width allows,
// and every row is stretched to the full width. The row holding the selected tab is drawn next to
// the page (at the bottom); the others follow above it in their turn, so selecting a tab of
// another row rotates the rows and keeps their order.
class TabRowsWidget : public QWidget {
  public:
    TabRowsWidget(ModelTabBar* model, QWidget* parent) : QWidget(parent), model_(model) {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
    }

    // Splits the tabs into rows for this width; returns the number of rows.
    int Arrange(int width) {
        const int count = model_->count();
        rows_.clear();
        rowOf_.assign(static_cast<std::size_t>(count), 0);
        spans_.assign(static_cast<std::size_t>(count), {0, 0});
        std::vector<int> widths(static_cast<std::size_t>(count));
        int contentHeight = fontMetrics().height();
        int used = 0;
        for (int i = 0; i < count; ++i) {
            const int w = std::min(model_->TabSize(i).width(), std::max(width, 1));
            widths[static_cast<std::size_t>(i)] = w;
            if (rows_.empty() || (used + w > width && !rows_.back().empty())) {
                rows_.emplace_back();
                used = 0;
            }
            rows_.back().push_back(i);
            rowOf_[static_cast<std::size_t>(i)] = static_cast<int>(rows_.size()) - 1;
            used += w;
            if (!model_->tabIcon(i).isNull())
                contentHeight = std::max(contentHeight, model_->iconSize().height());
        }
        // Every row fills the width: the space left is shared out over its tabs.
        for (const std::vector<int>& row : rows_) {
            int total = 0;
            for (int tab : row) total += widths[static_cast<std::size_t>(tab)];
            const int spare = std::max(0, width - total);
            const int n = static_cast<int>(row.size());
            int x = 0;
            for (int k = 0; k < n; ++k) {
                const int tab = row[static_cast<std::size_t>(k)];
                const int w = widths[static_cast<std::size_t>(tab)] + spare / n + (k < spare % n);
                spans_[static_cast<std::size_t>(tab)] = {x, w};
                x += w;
            }
        }
        // Rows are kept low (the page below leaves room for two); no taller than one row of the
        // single-row bar.
        rowHeight_ = contentHeight + 2 * kRowPadding;
        if (count > 0) rowHeight_ = std::min(rowHeight_, model_->TabSize(0).height());
        update();
        return static_cast<int>(rows_.size());
    }

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int RowHeight() const { return rowHeight_; }
    ModelTabBar* Model() const { return model_; }

    // Rows counted from the page: 0 is the row next to it.
    int DisplayRowOf(int tab) const {
        const int n = RowCount();
        if (n == 0 || !Valid(tab)) return 0;
        const int current = model_->currentIndex();
        const int front = Valid(current) ? rowOf_[static_cast<std::size_t>(current)] : 0;
        return (rowOf_[static_cast<std::size_t>(tab)] - front + n) % n;
    }

    QRect TabRect(int tab) const {
        if (!Valid(tab)) return {};
        const auto [x, w] = spans_[static_cast<std::size_t>(tab)];
        const QRect r(x, (RowCount() - 1 - DisplayRowOf(tab)) * rowHeight_, w, rowHeight_);
        return QStyle::visualRect(layoutDirection(), rect(), r);
    }

    int TabAt(const QPoint& point) const {
        for (int i = 0; i < model_->count(); ++i) {
            if (model_->isTabEnabled(i) && TabRect(i).contains(point)) return i;
        }
        return -1;
    }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const int current = model_->currentIndex();
        // Back rows first; in each row the selected tab last, so that it overlaps its neighbours.
        for (int d = RowCount() - 1; d >= 0; --d) {
            for (const std::vector<int>& row : rows_) {
                if (row.empty() || DisplayRowOf(row.front()) != d) continue;
                for (int tab : row) {
                    if (tab != current) DrawTab(painter, row, tab);
                }
                for (int tab : row) {
                    if (tab == current) DrawTab(painter, row, tab);
                }
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        const int tab = TabAt(event->position().toPoint());
        if (tab >= 0 && tab != model_->currentIndex()) model_->setCurrentIndex(tab);
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        SetHover(TabAt(event->position().toPoint()));
        QWidget::mouseMoveEvent(event);
    }

    void leaveEvent(QEvent* event) override {
        SetHover(-1);
        QWidget::leaveEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const int current = model_->currentIndex();
        const bool mirrored = isRightToLeft();
        int target = -1;
        if (mods == Qt::NoModifier && Valid(current)) {
            switch (event->key()) {
                case Qt::Key_Left:
                    target = mirrored ? current + 1 : current - 1;
                    break;
                case Qt::Key_Right:
                    target = mirrored ? current - 1 : current + 1;
                    break;
                case Qt::Key_Home:
                    target = 0;
                    break;
                case Qt::Key_End:
                    target = model_->count() - 1;
                    break;
                case Qt::Key_Up:
                    target = TabInDisplayRow(current, 1);
                    break;
                case Qt::Key_Down:
                    target = TabInDisplayRow(current, RowCount() - 1);
                    break;
                default:
                    break;
            }
        }
        if (!Valid(target)) {
            event->ignore();
            return;
        }
        if (target != current && model_->isTabEnabled(target)) model_->setCurrentIndex(target);
        event->accept();
    }

    void focusInEvent(QFocusEvent* event) override {
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        update();
        QWidget::focusOutEvent(event);
    }

  private:
    // Vertical space above and below a tab's caption and image.
    static constexpr int kRowPadding = 4;

    bool Valid(int tab) const { return tab >= 0 && tab < model_->count(); }

    // The tab of the row `displayRow` rows behind the front that lies over the middle of `tab`.
    int TabInDisplayRow(int tab, int displayRow) const {
        if (RowCount() < 2 || displayRow <= 0 || displayRow >= RowCount()) return -1;
        const int middle = TabRect(tab).center().x();
        int best = -1;
        int bestDistance = 0;
        for (int i = 0; i < model_->count(); ++i) {
            if (DisplayRowOf(i) != displayRow || !model_->isTabEnabled(i)) continue;
            const QRect r = TabRect(i);
            const int distance = middle < r.left() ? r.left() - middle
                                                   : (middle > r.right() ? middle - r.right() : 0);
            if (best < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }

    void SetHover(int tab) {
        if (tab == hover_) return;
        hover_ = tab;
        update();
    }

    void DrawTab(QPainter& painter, const std::vector<int>& row, int tab) {
        QStyleOptionTab option;
        model_->TabOption(&option, tab);
        option.rect = TabRect(tab);
        option.row = DisplayRowOf(tab);
        option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        const int current = model_->currentIndex();
        if (tab == current && hasFocus()) option.state |= QStyle::State_HasFocus;
        if (tab == hover_) option.state |= QStyle::State_MouseOver;
        const auto at = std::find(row.begin(), row.end(), tab) - row.begin();
        const auto last = static_cast<std::ptrdiff_t>(row.size()) - 1;
        if (last == 0) {
            option.position = QStyleOptionTab::OnlyOneTab;
        } else if (at == 0) {
            option.position = QStyleOptionTab::Beginning;
        } else if (at == last) {
            option.position = QStyleOptionTab::End;
        } else {
            option.position = QStyleOptionTab::Middle;
        }
        option.selectedPosition = QStyleOptionTab::NotAdjacent;
        if (at > 0 && row[static_cast<std::size_t>(at - 1)] == current)
            option.selectedPosition = QStyleOptionTab::PreviousIsSelected;
        if (at < last && row[static_cast<std::size_t>(at + 1)] == current)
            option.selectedPosition = QStyleOptionTab::NextIsSelected;
        // A tab squeezed below its size (one wider than the strip) shows what fits of its caption.
        const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this);
        option.text = fontMetrics().elidedText(model_->tabText(tab), Qt::ElideRight,
                                               textRect.width(), Qt::TextShowMnemonic);
        style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
    }

    ModelTabBar* model_;
    std::vector<std::vector<int>> rows_;      // tab indexes of each row, in tab order
    std::vector<int> rowOf_;                  // row of each tab
    std::vector<std::pair<int, int>> spans_;  // left and width of each tab within its row
    int rowHeight_ = 0;
    int hover_ = -1;
};

namespace {

// What assistive technology sees of the rows: a page tab list with one page tab per tab, each
// with its caption, its place, whether it is selected, and a press action that selects it.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    TabAccessible(TabRowsWidget* rows, int index) : rows_(rows), index_(index) {}

    bool isValid() const override { return rows_ && index_ < rows_->Model()->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return rows_ ? rows_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return rows_ ? QAccessible::queryAccessibleInterface(rows_.data()) : nullptr;
    }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t != QAccessible::Name) return {};
        return StripAccessKey(S(rows_->Model()->tabText(index_)));
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) return s;
        const bool current = rows_->Model()->currentIndex() == index_;
        s.focusable = true;
        s.selectable = true;
        s.selected = current;
        s.focused = current && rows_->hasFocus();
        s.disabled = !rows_->isEnabled() || !rows_->Model()->isTabEnabled(index_);
        s.invisible = !rows_->isVisible();
        return s;
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = rows_->TabRect(index_);
        return {rows_->mapToGlobal(r.topLeft()), r.size()};
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction() || !isValid() || state().disabled) return;
        rows_->Model()->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString& /*name*/) const override { return {}; }

  private:
    QPointer<TabRowsWidget> rows_;
    int index_;
};

class TabRowsAccessible : public QAccessibleWidget {
  public:
    explicit TabRowsAccessible(TabRowsWidget* rows)
        : QAccessibleWidget(rows, QAccessible::PageTabList) {}
    ~TabRowsAccessible() override {
        for (const auto& entry : tabs_) QAccessible::deleteAccessibleInterface(entry.second);
    }
    int childCount() const override { return Rows()->Model()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (const auto it = tabs_.find(index); it != tabs_.end()) {
            return QAccessible::accessibleInterface(it->second);
        }
        auto* tab = new TabAccessible(Rows(), index);  // owned by the accessibility registry
        tabs_[index] = QAccessible::registerAccessibleInterface(tab);
        return tab;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : tabs_) {
            if (QAccessible::accessibleInterface(id) == child)
                return index < childCount() ? index : -1;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return child(Rows()->TabAt(Rows()->mapFromGlobal(QPoint(x, y))));
    }

  private:
    TabRowsWidget* Rows() const { return static_cast<TabRowsWidget*>(widget()); }
    mutable std::map<int, QAccessible::Id> tabs_;
};

QAccessibleInterface* TabRowsAccessibleFactory(const QString& /*className*/, QObject* object) {
    if (auto* rows = dynamic_cast<TabRowsWidget*>(object)) return new TabRowsAccessible(rows);
    return nullptr;
}

}  // namespace

TabStripWidget::TabStripWidget(QWidget* parent) : QWidget(parent) {
    auto* model = new ModelTabBar(this);
    bar = model;
    rows_ = new TabRowsWidget(model, this);
    bar->setDrawBase(false);
    bar->setExpanding(false);
    bar->setUsesScrollButtons(true);
    bar->setFocusPolicy(Qt::StrongFocus);
    rows_->hide();
    setFocusProxy(bar);
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(TabRowsAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // The rows follow the selection (the front row changes with it); assistive technology hears
    // of the newly selected tab.
    TabRowsWidget* rows = rows_;
    QObject::connect(bar, &QTabBar::currentChanged, rows, [rows](int index) {
        rows->update();
        if (index < 0 || !rows->isVisible() || !QAccessible::isActive()) return;
        QAccessibleEvent selected(rows, QAccessible::Selection);
        selected.setChild(index);
        QAccessible::updateAccessibility(&selected);
        if (rows->hasFocus()) {
            QAccessibleEvent focused(rows, QAccessible::Focus);
            focused.setChild(index);
            QAccessible::updateAccessibility(&focused);
        }
    });
}

void TabStripWidget::Layout() {
    bar->setGeometry(0, 0, width(), bar->sizeHint().height());
    const int count = multiRow ? rows_->Arrange(width()) : 1;
    ShowRows(count > 1);
    if (severalRows) rows_->setGeometry(0, 0, width(), count * rows_->RowHeight());
    update();
}

int TabStripWidget::RowCount() const {
    if (bar->count() == 0) return 0;
    return severalRows ? rows_->RowCount() : 1;
}

QRect TabStripWidget::TabRect(int index) const {
    return severalRows ? rows_->TabRect(index) : bar->tabRect(index).translated(bar->pos());
}

QWidget* TabStripWidget::RowsView() const {
    return rows_;
}

void TabStripWidget::resizeEvent(QResizeEvent* /*event*/) {
    Layout();
}

void TabStripWidget::changeEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::FontChange || type == QEvent::StyleChange ||
        type == QEvent::LayoutDirectionChange) {
        Layout();
    }
    QWidget::changeEvent(event);
}

void TabStripWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    const QWidget* tabs = severalRows ? static_cast<QWidget*>(rows_) : bar;
    const int top = std::max(0, tabs->height() - 1);
    option.rect = QRect(0, top, width(), height() - top);
    option.shape = QTabBar::RoundedNorth;
    option.tabBarSize = tabs->size();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

void TabStripWidget::ShowRows(bool several) {
    if (several == severalRows) return;
    severalRows = several;
    QWidget* shown = several ? static_cast<QWidget*>(rows_) : bar;
    QWidget* hidden = several ? static_cast<QWidget*>(bar) : rows_;
    shown->setAccessibleName(accessibleName());
    shown->show();
    if (hidden->hasFocus()) shown->setFocus(Qt::OtherFocusReason);
    setFocusProxy(shown);
    hidden->hide();
    if (focusWidgetChanged) focusWidgetChanged();
}

}  // namespace kw::detail
