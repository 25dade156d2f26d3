/*
 * Implements the image list, tab strip and list view controls on Qt widgets. An ImageList keeps
 * keyed icons in the order they were added. Tab strips and list views hold a pointer to one and
 * look icons up by the image key stored with each tab or item, looking them up again whenever
 * SetImageList or SetSmallIcons is called. A TabStrip's widget uses a QTabBar as the store of its
 * tabs and, when they do not fit in one row, hides it behind a view that draws the same tabs in
 * several rows. Every method that changes the tabs, captions, icons or row mode calls Layout.
 * Public positions are 1-based and converted to Qt's 0-based indexes. Changes the program makes
 * run inside ProgramChange, so the signal handlers raise Click only for user actions; methods that
 * must raise Click do it themselves.
 */
#include "platform/winui/common_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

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

namespace {

// Error numbers of the original common controls.
constexpr std::int32_t kIndexOutOfBounds = 35600;
constexpr std::int32_t kElementNotFound = 35601;
constexpr std::int32_t kKeyNotUnique = 35602;

// Raises the index-out-of-bounds error with the control's name; never returns, so callers can
// check a position and go straight on to use it.
[[noreturn]] void OutOfBounds(const ControlImpl& c) {
    Raise(kIndexOutOfBounds, c.name, "Index out of bounds");
}

// Maps each StandardImage to the current style's matching standard pixmap.
QStyle::StandardPixmap PixmapOf(StandardImage image) {
    switch (image) {
        case StandardImage::Information:
            return QStyle::SP_MessageBoxInformation;
        case StandardImage::Warning:
            return QStyle::SP_MessageBoxWarning;
        case StandardImage::Critical:
            return QStyle::SP_MessageBoxCritical;
        case StandardImage::Question:
            return QStyle::SP_MessageBoxQuestion;
        case StandardImage::Computer:
            return QStyle::SP_ComputerIcon;
        case StandardImage::Folder:
            return QStyle::SP_DirIcon;
        case StandardImage::File:
            return QStyle::SP_FileIcon;
        case StandardImage::Desktop:
            return QStyle::SP_DesktopIcon;
        case StandardImage::Trash:
            return QStyle::SP_TrashIcon;
        case StandardImage::Network:
            return QStyle::SP_DriveNetIcon;
        case StandardImage::Drive:
            return QStyle::SP_DriveHDIcon;
        case StandardImage::Help:
            return QStyle::SP_DialogHelpButton;
    }
    // Reached only for a value outside the enumeration; it falls back to the generic file icon.
    return QStyle::SP_FileIcon;
}

// Gives a null icon when no image list is set or the key is empty. A key missing from the list
// also gives a null icon (see ImageListImpl::Icon), so a tab or item simply shows no image.
QIcon IconOf(const ImageList* images, const QString& key) {
    if (images == nullptr || key.isEmpty()) return {};
    return Access::Impl(*images).Icon(S(key));
}

// The tabs themselves: their keys, captions, images and the selection. Shown as the strip's one
// row when the tabs fit in it (or MultiRow is off); otherwise hidden, and the rows view draws the
// tabs from it. It lets that view ask for each tab's size and drawing options.
class ModelTabBar : public QTabBar {
  public:
    // Makes QTabBar's protected size hint and style-option setup public, so the rows view can lay
    // out and draw tabs exactly as the bar would.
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
        // Greedy fill: each tab goes on the current row unless that would pass the width. For
        // example, at width 300 with three tabs 120 pixels wide, the rows are [0,1] and [2].
        const int count = model_->count();
        rows_.clear();
        rowOf_.assign(static_cast<std::size_t>(count), 0);
        spans_.assign(static_cast<std::size_t>(count), {0, 0});
        std::vector<int> widths(static_cast<std::size_t>(count));
        int contentHeight = fontMetrics().height();
        int used = 0;
        for (int i = 0; i < count; ++i) {
            // A tab wider than the strip is clamped to the strip's width (at least 1 pixel), so it
            // can always fit on a row of its own.
            const int w = std::min(model_->TabSize(i).width(), std::max(width, 1));
            widths[static_cast<std::size_t>(i)] = w;
            // A new row starts for the first tab or on overflow, but never leaves a row empty, so
            // an oversized tab still gets a row to itself.
            if (rows_.empty() || (used + w > width && !rows_.back().empty())) {
                rows_.emplace_back();
                used = 0;
            }
            rows_.back().push_back(i);
            rowOf_[static_cast<std::size_t>(i)] = static_cast<int>(rows_.size()) - 1;
            used += w;
            // Only tabs that have an icon raise the row height to the icon height; rows without
            // icons stay as tall as one line of text.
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
                // Spare pixels are split evenly, and the remainder goes one pixel each to the
                // first tabs. For example, spare 7 over 3 tabs gives 3, 2 and 2. Continuing the
                // width-300 example, row [0,1] has 60 spare, so both tabs become 150 wide, and tab
                // 2 alone becomes 300.
                const int w = widths[static_cast<std::size_t>(tab)] + spare / n + (k < spare % n);
                spans_[static_cast<std::size_t>(tab)] = {x, w};
                x += w;
            }
        }
        // Rows are kept low (the page below leaves room for two); no taller than one row of the
        // single-row bar.
        rowHeight_ = contentHeight + 2 * kRowPadding;
        // The first tab's single-row height caps the row height, so rows are never taller than the
        // bar's own tabs.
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
        // Display row 0 is drawn at the bottom. With 3 rows 20 pixels high, display row 0 starts
        // at y=40 and display row 2 at y=0.
        const QRect r(x, (RowCount() - 1 - DisplayRowOf(tab)) * rowHeight_, w, rowHeight_);
        // Mirrors the rectangle horizontally in right-to-left layouts; the row layout itself is
        // always computed left to right.
        return QStyle::visualRect(layoutDirection(), rect(), r);
    }

    // Hit-testing skips disabled tabs, so clicks on them select nothing; gives -1 over empty
    // space.
    int TabAt(const QPoint& point) const {
        for (int i = 0; i < model_->count(); ++i) {
            if (model_->isTabEnabled(i) && TabRect(i).contains(point)) return i;
        }
        return -1;
    }

  protected:
    // Painting goes back to front by display row, so rows nearer the page are drawn over those
    // behind.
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

    // Only the left button selects; other buttons are ignored so that they propagate to the
    // parent.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        const int tab = TabAt(event->position().toPoint());
        // Setting the index emits currentChanged on the model bar. That repaints the rows
        // (rotating them) and, because no ProgramChange is active, raises Click through the
        // strip's handler.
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

    // Left and Right step by tab index, crossing rows, and swap meaning when mirrored. Home and
    // End go to the first and last tab. Up picks a tab from the row just behind the front row, and
    // Down from the rearmost row; selecting it rotates that row to the front.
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
        // No target, or one past either end (Left on the first tab gives -1), leaves the key
        // unhandled so that it can propagate.
        if (!Valid(target)) {
            event->ignore();
            return;
        }
        // A key that lands on a disabled tab is consumed but moves nothing.
        if (target != current && model_->isTabEnabled(target)) model_->setCurrentIndex(target);
        event->accept();
    }

    // Repaints on focus changes because DrawTab marks the selected tab as focused only while this
    // view has focus.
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

    // Repaints only when the hovered tab really changes, since mouse tracking sends a move event
    // for every pixel.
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
        // The flags copied from the model bar are cleared because that bar is hidden in this mode;
        // focus and hover come from this view instead.
        option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        const int current = model_->currentIndex();
        if (tab == current && hasFocus()) option.state |= QStyle::State_HasFocus;
        if (tab == hover_) option.state |= QStyle::State_MouseOver;
        // A tab's position and its selected-neighbour flags are worked out within its own row
        // only, so the first and last tab of each row get end caps.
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
    // These fields are rebuilt by Arrange and stay valid only while the tab count has not changed
    // since the last Layout.
    std::vector<std::vector<int>> rows_;      // tab indexes of each row, in tab order
    std::vector<int> rowOf_;                  // row of each tab
    std::vector<std::pair<int, int>> spans_;  // left and width of each tab within its row
    int rowHeight_ = 0;
    // Index of the tab under the mouse, or -1 when there is none.
    int hover_ = -1;
};

// What assistive technology sees of the rows: a page tab list with one page tab per tab, each
// with its caption, its place, whether it is selected, and a press action that selects it.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    // Describes one tab by index; it has no QObject of its own, so it checks its index against the
    // current tab count on every query, because tabs can be removed while it is still registered.
    TabAccessible(TabRowsWidget* rows, int index) : rows_(rows), index_(index) {}

    // Stays false once the rows view is destroyed, because the QPointer becomes null.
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
        // Only the Name text is given, with the access-key marker removed from the caption.
        return detail::StripAccessKey(S(rows_->Model()->tabText(index_)));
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
        // A tab reports focus only when it is the selected tab and the rows view itself holds the
        // keyboard focus.
        s.focused = current && rows_->hasFocus();
        s.disabled = !rows_->isEnabled() || !rows_->Model()->isTabEnabled(index_);
        s.invisible = !rows_->isVisible();
        return s;
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = rows_->TabRect(index_);
        // Screen coordinates, as accessibility clients expect.
        return {rows_->mapToGlobal(r.topLeft()), r.size()};
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    // Ignored for an invalid or disabled tab. Otherwise it selects like a click: through the
    // model, outside ProgramChange, so Click is raised.
    void doAction(const QString& name) override {
        if (name != pressAction() || !isValid() || state().disabled) return;
        rows_->Model()->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString& /*name*/) const override { return {}; }

  private:
    QPointer<TabRowsWidget> rows_;
    int index_;
};

// Adapts the rows view for assistive technology: one child per tab, created when first asked for
// and cached by index as registered ids. The registered interfaces are deleted when this object is
// destroyed.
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
        // The new interface is handed to the registry, which then owns it; the cache keeps only
        // its id.
        auto* tab = new TabAccessible(Rows(), index);  // owned by the accessibility registry
        tabs_[index] = QAccessible::registerAccessibleInterface(tab);
        return tab;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : tabs_) {
            // A cached child whose index now lies past the last tab reports -1, as it no longer
            // matches a tab.
            if (QAccessible::accessibleInterface(id) == child)
                return index < childCount() ? index : -1;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // TabAt gives -1 over empty space or a disabled tab, and child(-1) then gives nullptr.
        return child(Rows()->TabAt(Rows()->mapFromGlobal(QPoint(x, y))));
    }

  private:
    TabRowsWidget* Rows() const { return static_cast<TabRowsWidget*>(widget()); }
    mutable std::map<int, QAccessible::Id> tabs_;
};

// Supplies the custom interface only for the rows view; other objects are left to Qt's default
// factories.
QAccessibleInterface* TabRowsAccessibleFactory(const QString& /*className*/, QObject* object) {
    if (auto* rows = dynamic_cast<TabRowsWidget*>(object)) return new TabRowsAccessible(rows);
    return nullptr;
}

// The tab strip: the tabs, in one row or several, over a framed area.
class TabStripWidget : public QWidget {
  public:
    // The bar starts as the shown part and the focus proxy; the rows view stays hidden until
    // Layout finds more than one row.
    explicit TabStripWidget(QWidget* parent)
        : QWidget(parent), bar(new ModelTabBar(this)), rows(new TabRowsWidget(bar, this)) {
        bar->setDrawBase(false);
        bar->setExpanding(false);
        bar->setUsesScrollButtons(true);
        bar->setFocusPolicy(Qt::StrongFocus);
        rows->hide();
        setFocusProxy(bar);
        // The static local makes sure the factory is installed once per process, however many
        // strips are created.
        static const bool factoryInstalled = [] {
            QAccessible::installFactory(TabRowsAccessibleFactory);
            return true;
        }();
        (void)factoryInstalled;
        // The rows follow the selection (the front row changes with it); assistive technology
        // hears of the newly selected tab.
        QObject::connect(bar, &QTabBar::currentChanged, rows, [this](int index) {
            rows->update();
            // The Selection and Focus events are sent only while the rows view is shown and an
            // accessibility client is active.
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

    // The bar always gets the full width at its own height hint. With MultiRow off, the count is
    // forced to 1 without arranging, so the bar (with its scroll buttons) stays in use. The rows
    // view is shown only when Arrange gives two or more rows.
    void Layout() {
        bar->setGeometry(0, 0, width(), bar->sizeHint().height());
        const int count = multiRow ? rows->Arrange(width()) : 1;
        ShowRows(count > 1);
        if (severalRows) rows->setGeometry(0, 0, width(), count * rows->RowHeight());
        update();
    }

    // Gives 0 with no tabs and 1 while the single-row bar is shown, even when that bar scrolls.
    int RowCount() const {
        if (bar->count() == 0) return 0;
        return severalRows ? rows->RowCount() : 1;
    }

    // The tab's place in this widget.
    QRect TabRect(int index) const {
        // The bar reports its rectangles in its own coordinates; they are moved by the bar's
        // position so both modes answer in this widget's coordinates.
        return severalRows ? rows->TabRect(index) : bar->tabRect(index).translated(bar->pos());
    }

    ModelTabBar* bar;
    TabRowsWidget* rows;
    // Whether the rows view may be used at all; severalRows records which of the two parts is
    // shown at the moment.
    bool multiRow = true;
    bool severalRows = false;
    // Called when the widget that takes the strip's focus changes.
    std::function<void()> focusWidgetChanged;

  protected:
    // The row split depends on the width, so every resize rearranges the tabs.
    void resizeEvent(QResizeEvent* /*event*/) override { Layout(); }
    void changeEvent(QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::FontChange || type == QEvent::StyleChange ||
            type == QEvent::LayoutDirectionChange) {
            Layout();
        }
        QWidget::changeEvent(event);
    }
    // Draws the page frame under whichever part is shown, starting one pixel inside the tabs so
    // they join it. For example, tabs 24 pixels high put the frame's top at y=23.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        QStyleOptionTabWidgetFrame option;
        option.initFrom(this);
        const QWidget* tabs = severalRows ? static_cast<QWidget*>(rows) : bar;
        const int top = std::max(0, tabs->height() - 1);
        option.rect = QRect(0, top, width(), height() - top);
        option.shape = QTabBar::RoundedNorth;
        option.tabBarSize = tabs->size();
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
    }

  private:
    // Swaps the single-row bar for the rows view or back, keeping the focus on the strip.
    void ShowRows(bool several) {
        if (several == severalRows) return;
        severalRows = several;
        QWidget* shown = several ? static_cast<QWidget*>(rows) : bar;
        QWidget* hidden = several ? static_cast<QWidget*>(bar) : rows;
        shown->setAccessibleName(accessibleName());
        shown->show();
        if (hidden->hasFocus()) shown->setFocus(Qt::OtherFocusReason);
        setFocusProxy(shown);
        hidden->hide();
        if (focusWidgetChanged) focusWidgetChanged();
    }
};

// Gets the strip widget of a TabStrip control.
TabStripWidget* StripOf(const ControlImpl& c) {
    return detail::WidgetAs<TabStripWidget>(c);
}

// Tab data: the key and the image key.
QString TabKeyAt(const QTabBar* bar, int i) {
    return bar->tabData(i).toStringList().value(0);
}
QString TabImageKeyAt(const QTabBar* bar, int i) {
    return bar->tabData(i).toStringList().value(1);
}

// Item data roles on column 0 of a list view item that hold its key and its small-icon key.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kIconKeyRole = Qt::UserRole + 1;

}  // namespace

// ---- ImageList ----

namespace detail {

// Linear search by key; an unknown key gives a null icon.
QIcon ImageListImpl::Icon(const std::string& key) const {
    for (const auto& [name, icon] : images) {
        if (name == key) return icon;
    }
    return {};
}

// An existing key keeps its place in the order and gets the new icon; a new key is appended, so
// Keys() stays in insertion order.
void ImageListImpl::Put(const std::string& key, const QIcon& icon) {
    for (auto& [name, existing] : images) {
        if (name == key) {
            existing = icon;
            return;
        }
    }
    images.emplace_back(key, icon);
}

}  // namespace detail

// A Qt application must exist before any pixmap or icon is made from images, so the image list
// makes sure of it even when no control exists yet.
ImageList::ImageList() : impl_(std::make_unique<detail::ImageListImpl>()) {
    EnsureApplication();
}
ImageList::~ImageList() = default;

// The file's format is detected by QImageReader. It gives false when the image cannot be read and
// leaves any existing entry under the key unchanged; on success the key is added or replaced.
bool ImageList::AddFile(const std::string& key, const std::string& path) {
    QImageReader reader(Q(path));
    const QImage image = reader.read();
    if (image.isNull()) return false;
    impl_->Put(key, QIcon(QPixmap::fromImage(image)));
    return true;
}

// The format is detected from the bytes themselves. It gives false, without touching the list,
// when they do not decode.
bool ImageList::AddData(const std::string& key, const std::string& bytes) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size()))) {
        return false;
    }
    impl_->Put(key, QIcon(QPixmap::fromImage(image)));
    return true;
}

// Uses the application style in force now; a later style change does not update the stored icon.
void ImageList::AddStandard(const std::string& key, StandardImage image) {
    impl_->Put(key, QApplication::style()->standardIcon(PixmapOf(image)));
}

// Gives false only when the path does not exist. When the platform's icon provider has no icon, it
// falls back to the style's generic folder or file icon.
bool ImageList::AddFileIcon(const std::string& key, const std::string& filePath) {
    const QFileInfo info(Q(filePath));
    if (!info.exists()) return false;
    QIcon icon = QFileIconProvider().icon(info);
    if (icon.isNull()) {
        icon = QApplication::style()->standardIcon(info.isDir() ? QStyle::SP_DirIcon
                                                                : QStyle::SP_FileIcon);
    }
    impl_->Put(key, icon);
    return true;
}

void ImageList::AddAppIcon(const std::string& key) {
    impl_->Put(key, detail::AppIcon());
}

// Checks by exact key match.
bool ImageList::Exists(const std::string& key) const {
    return std::any_of(impl_->images.begin(), impl_->images.end(),
                       [&](const auto& entry) { return entry.first == key; });
}

int ImageList::Count() const {
    return static_cast<int>(impl_->images.size());
}

std::vector<std::string> ImageList::Keys() const {
    std::vector<std::string> keys;
    for (const auto& entry : impl_->images) keys.push_back(entry.first);
    return keys;
}

// Icons already given to tabs or items are copies held by those widgets; they stay until
// SetImageList or SetSmallIcons is called again.
void ImageList::Clear() {
    impl_->images.clear();
}

// ---- TabStrip ----

TabStrip::TabStrip(Container& container, std::string name, int index)
    : Control(ControlKind::TabStrip, container, std::move(name), index) {
    // The default size is given in twips: at 15 twips per pixel, 3000 by 2000 twips is 200 by 133
    // pixels.
    ControlImpl& c = impl();
    auto* strip = new TabStripWidget(detail::ContainerWidget(container));
    c.width = 3000;
    c.height = 2000;
    detail::Attach(c, strip);
    // Both inner parts are watched, since either one can be the widget that receives input,
    // depending on the row mode.
    detail::WatchWidget(c, strip->bar);
    detail::WatchWidget(c, strip->rows);
    ControlFilter* filter = c.filter;
    // Raises Click only for selection changes made by the user. Changes inside ProgramChange are
    // skipped, and so is a filter whose control is gone.
    QObject::connect(strip->bar, &QTabBar::currentChanged, filter, [filter](int) {
        ControlImpl* ci = filter->control();
        if (ci == nullptr || ci->programmatic > 0) return;
        detail::RaiseEvent(false, ci->owner->Click);
    });
    // The form's focus chain goes through the widget that takes the focus now.
    QPointer<ControlFilter> watched(filter);
    // The QPointer guards against the filter being destroyed before the strip widget calls this.
    strip->focusWidgetChanged = [watched] {
        ControlImpl* ci = watched ? watched->control() : nullptr;
        if (ci != nullptr && ci->form != nullptr)
            detail::ScheduleFocusChain(Access::Impl(*ci->form));
    };
}

// Key uniqueness is checked only for non-empty keys, so several tabs may have no key. `before` is
// 1-based; 0 appends, and count+1 also appends. For example, with 3 tabs, both 0 and 4 insert at
// index 3, and 1 inserts at index 0.
int TabStrip::AddTab(const std::string& key, const std::string& caption,
                     const std::string& imageKey, int before) {
    ControlImpl& c = impl();
    QTabBar* bar = StripOf(c)->bar;
    if (!key.empty() && TabPosition(key) != 0) {
        Raise(kKeyNotUnique, c.name, "Key is not unique in collection");
    }
    const int count = bar->count();
    if (before < 0 || before > count + 1) OutOfBounds(c);
    const int position = before == 0 ? count : before - 1;
    int added = 0;
    {
        // Inserting the first tab makes it current and emits currentChanged; ProgramChange keeps
        // that from being reported as a user Click.
        ProgramChange change(c);
        added = bar->insertTab(position, IconOf(c.images, Q(imageKey)), Q(caption));
        bar->setTabData(added, QStringList{Q(key), Q(imageKey)});
    }
    StripOf(c)->Layout();
    // Gives the 1-based position where Qt actually placed the tab.
    return added + 1;
}

// Removes from the end, inside ProgramChange, so the selection changes during removal raise no
// Click.
void TabStrip::ClearTabs() {
    ControlImpl& c = impl();
    QTabBar* bar = StripOf(c)->bar;
    {
        ProgramChange change(c);
        while (bar->count() > 0) bar->removeTab(bar->count() - 1);
    }
    StripOf(c)->Layout();
}

int TabStrip::TabCount() const {
    return StripOf(impl())->bar->count();
}

std::string TabStrip::TabKey(int position) const {
    QTabBar* bar = StripOf(impl())->bar;
    if (position < 1 || position > bar->count()) OutOfBounds(impl());
    return S(TabKeyAt(bar, position - 1));
}

std::string TabStrip::TabCaption(int position) const {
    QTabBar* bar = StripOf(impl())->bar;
    if (position < 1 || position > bar->count()) OutOfBounds(impl());
    return S(bar->tabText(position - 1));
}

void TabStrip::SetTabCaption(int position, const std::string& caption) {
    TabStripWidget* strip = StripOf(impl());
    if (position < 1 || position > strip->bar->count()) OutOfBounds(impl());
    strip->bar->setTabText(position - 1, Q(caption));
    // A new caption changes the tab's width, and with it the row split.
    strip->Layout();
}

// Gives the 1-based position of the first tab with this key, or 0 when there is none.
int TabStrip::TabPosition(const std::string& key) const {
    QTabBar* bar = StripOf(impl())->bar;
    const QString wanted = Q(key);
    for (int i = 0; i < bar->count(); ++i) {
        if (TabKeyAt(bar, i) == wanted) return i + 1;
    }
    return 0;
}

// Gives 0 when no tab is selected, because Qt reports -1.
int TabStrip::SelectedIndex() const {
    return StripOf(impl())->bar->currentIndex() + 1;
}

std::string TabStrip::SelectedKey() const {
    QTabBar* bar = StripOf(impl())->bar;
    return bar->currentIndex() < 0 ? std::string() : S(TabKeyAt(bar, bar->currentIndex()));
}

// Selecting the tab that is already selected does nothing. Otherwise the change is made silently
// and Click is raised exactly once here.
void TabStrip::SelectTab(int position) {
    ControlImpl& c = impl();
    QTabBar* bar = StripOf(c)->bar;
    if (position < 1 || position > bar->count()) OutOfBounds(c);
    if (position - 1 == bar->currentIndex()) return;
    {
        ProgramChange change(c);
        bar->setCurrentIndex(position - 1);
    }
    detail::RaiseEvent(true, Click);
}

// An unknown key raises the element-not-found error instead of the out-of-bounds one.
void TabStrip::SelectTab(const std::string& key) {
    const int position = TabPosition(key);
    if (position == 0) Raise(kElementNotFound, impl().name, "Element not found");
    SelectTab(position);
}

// Each tab's icon is looked up again from its stored image key; a null list clears every icon.
// Layout runs because icon heights affect the row height.
void TabStrip::SetImageList(const ImageList* images) {
    ControlImpl& c = impl();
    c.images = images;
    QTabBar* bar = StripOf(c)->bar;
    for (int i = 0; i < bar->count(); ++i)
        bar->setTabIcon(i, IconOf(images, TabImageKeyAt(bar, i)));
    StripOf(c)->Layout();
}

bool TabStrip::MultiRow() const {
    return StripOf(impl())->multiRow;
}

void TabStrip::SetMultiRow(bool multiRow) {
    TabStripWidget* strip = StripOf(impl());
    if (strip->multiRow == multiRow) return;
    strip->multiRow = multiRow;
    strip->Layout();
}

int TabStrip::Rows() const {
    return StripOf(impl())->RowCount();
}

namespace {

// Checks the 1-based position and gives the tab's rectangle relative to the strip widget, in
// whichever row mode is active.
QRect TabRectAt(const ControlImpl& c, int position) {
    const TabStripWidget* strip = StripOf(c);
    if (position < 1 || position > strip->bar->count()) OutOfBounds(c);
    return strip->TabRect(position - 1);
}

}  // namespace

double TabStrip::TabLeft(int position) const {
    // For example, a tab 30 pixels from the left at 15 twips per pixel gives 450 twips.
    return PixelsToTwipsX(TabRectAt(impl(), position).left());
}

double TabStrip::TabTop(int position) const {
    return PixelsToTwipsY(TabRectAt(impl(), position).top());
}

double TabStrip::TabWidth(int position) const {
    return PixelsToTwipsX(TabRectAt(impl(), position).width());
}

double TabStrip::TabHeight(int position) const {
    return PixelsToTwipsY(TabRectAt(impl(), position).height());
}

namespace detail {

// Acts on the first tab strip in the form's tab order that is visible, enabled and has tabs, and
// moves its selection one step with wrap-around. With 3 tabs, forward from 3 gives 1, and backward
// from 1 gives (1+3-2)%3+1 = 3. With no selection, the strip counts as being on tab 1. Gives false
// when no strip qualifies.
bool CycleTabStrip(FormImpl& form, bool forward) {
    for (Control* control : form.tabOrder) {
        ControlImpl& c = Access::Impl(*control);
        if (c.kind != ControlKind::TabStrip || !c.widget || !form.widget) continue;
        if (!c.widget->isVisibleTo(form.widget) || !c.widget->isEnabled()) continue;
        auto* strip = static_cast<TabStrip*>(control);
        const int count = strip->TabCount();
        if (count == 0) continue;
        const int current = std::max(strip->SelectedIndex(), 1);
        const int next = forward ? current % count + 1 : (current + count - 2) % count + 1;
        // Runs as a user event, and SelectTab raises Click itself.
        RunUserEvent([strip, next] { strip->SelectTab(next); });
        return true;
    }
    return false;
}

}  // namespace detail

// ---- ListView ----

namespace {

QTreeWidget* TreeOf(const ControlImpl& c) {
    return detail::WidgetAs<QTreeWidget>(c);
}

// Maps a 1-based item number to its top-level item and raises out-of-bounds outside 1..count.
QTreeWidgetItem* ItemAt(const ControlImpl& c, int item) {
    QTreeWidget* tree = TreeOf(c);
    if (item < 1 || item > tree->topLevelItemCount()) OutOfBounds(c);
    return tree->topLevelItem(item - 1);
}

}  // namespace

// A QTreeWidget made to look like a flat report list: no root decoration or expansion, and single
// whole-row selection.
ListView::ListView(Container& container, std::string name, int index)
    : Control(ControlKind::ListView, container, std::move(name), index) {
    ControlImpl& c = impl();
    auto* tree = new QTreeWidget(detail::ContainerWidget(container));
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setAllColumnsShowFocus(true);
    tree->setIconSize(QSize(16, 16));
    tree->header()->setStretchLastSection(false);
    // One column with an empty header exists from the start, so items can be shown before any
    // AddColumn; c.columns still counts 0 until the first call.
    tree->setColumnCount(1);
    tree->headerItem()->setText(0, QString());
    c.width = 3000;
    c.height = 2000;
    detail::Attach(c, tree);
    // Mouse input lands on the viewport, not on the tree, so the viewport is the widget watched.
    detail::WatchWidget(c, tree->viewport());
    ControlFilter* filter = c.filter;
    QObject::connect(tree, &QTreeWidget::itemClicked, filter, [filter](QTreeWidgetItem*, int) {
        ControlImpl* ci = filter->control();
        if (ci == nullptr || ci->programmatic > 0) return;
        detail::RaiseEvent(false, ci->owner->Click);
    });
}

// The first call takes over the column the constructor made; later calls grow the column count.
// For example, the first call sets column 0 and columns becomes 1; the second widens the tree to 2
// columns and sets column 1. Negative widths become 0 pixels.
void ListView::AddColumn(const std::string& header, double widthTwips) {
    ControlImpl& c = impl();
    QTreeWidget* tree = TreeOf(c);
    const int column = c.columns;
    if (column > 0) tree->setColumnCount(column + 1);
    tree->headerItem()->setText(column, Q(header));
    tree->setColumnWidth(column, std::max(0, TwipsToPixelsX(widthTwips)));
    c.columns = column + 1;
}

int ListView::ColumnCount() const {
    return impl().columns;
}

// Columns are 1-based here.
std::string ListView::ColumnHeader(int column) const {
    if (column < 1 || column > impl().columns) OutOfBounds(impl());
    return S(TreeOf(impl())->headerItem()->text(column - 1));
}

double ListView::ColumnWidth(int column) const {
    if (column < 1 || column > impl().columns) OutOfBounds(impl());
    return PixelsToTwipsX(TreeOf(impl())->columnWidth(column - 1));
}

void ListView::SetColumnWidth(int column, double twips) {
    if (column < 1 || column > impl().columns) OutOfBounds(impl());
    TreeOf(impl())->setColumnWidth(column - 1, std::max(0, TwipsToPixelsX(twips)));
}

void ListView::AutoSizeColumns() {
    QTreeWidget* tree = TreeOf(impl());
    for (int i = 0; i < impl().columns; ++i) tree->resizeColumnToContents(i);
}

// Keys must be unique unless empty. The item is appended, so the returned 1-based index equals the
// new item count.
int ListView::AddItem(const std::string& text, const std::string& key,
                      const std::string& smallIconKey) {
    ControlImpl& c = impl();
    if (!key.empty() && FindItem(key) != 0) {
        Raise(kKeyNotUnique, c.name, "Key is not unique in collection");
    }
    QTreeWidget* tree = TreeOf(c);
    auto* item = new QTreeWidgetItem(tree);  // owned by the tree
    item->setText(0, Q(text));
    item->setData(0, kKeyRole, Q(key));
    item->setData(0, kIconKeyRole, Q(smallIconKey));
    item->setIcon(0, IconOf(c.images, Q(smallIconKey)));
    return tree->topLevelItemCount();
}

// Removes the items only; the columns and headers stay.
void ListView::ClearItems() {
    TreeOf(impl())->clear();
}

int ListView::ItemCount() const {
    return TreeOf(impl())->topLevelItemCount();
}

std::string ListView::ItemText(int item) const {
    return S(ItemAt(impl(), item)->text(0));
}

std::string ListView::ItemKey(int item) const {
    return S(ItemAt(impl(), item)->data(0, kKeyRole).toString());
}

// Sub-items are numbered from 1 up to columns-1 and map onto the same Qt column, since column 0
// holds the item text. With 3 columns, sub-items 1 and 2 are valid.
std::string ListView::SubItem(int item, int subItem) const {
    if (subItem < 1 || subItem >= impl().columns) OutOfBounds(impl());
    return S(ItemAt(impl(), item)->text(subItem));
}

void ListView::SetSubItem(int item, int subItem, const std::string& text) {
    if (subItem < 1 || subItem >= impl().columns) OutOfBounds(impl());
    ItemAt(impl(), item)->setText(subItem, Q(text));
}

// Gives the 1-based index of the first item with this key, or 0 when there is none.
int ListView::FindItem(const std::string& key) const {
    QTreeWidget* tree = TreeOf(impl());
    const QString wanted = Q(key);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->data(0, kKeyRole).toString() == wanted) return i + 1;
    }
    return 0;
}

// Follows the current item and gives 0 when there is none.
int ListView::SelectedItem() const {
    QTreeWidget* tree = TreeOf(impl());
    QTreeWidgetItem* current = tree->currentItem();
    return current == nullptr ? 0 : tree->indexOfTopLevelItem(current) + 1;
}

// Here `column` is 0-based, with 0 being the item text, unlike the 1-based column methods; with no
// columns added, only 0 is accepted. Items are taken out, stably sorted and put back, so items
// that compare equal keep their order in either direction.
void ListView::Sort(int column, bool ascending) {
    ControlImpl& c = impl();
    if (column < 0 || column >= std::max(1, c.columns)) OutOfBounds(c);
    QTreeWidget* tree = TreeOf(c);
    std::vector<QTreeWidgetItem*> items;
    while (tree->topLevelItemCount() > 0) items.push_back(tree->takeTopLevelItem(0));
    // Text order without regard to case, as the original list view sorted.
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int order = a->text(column).compare(b->text(column), Qt::CaseInsensitive);
        return ascending ? order < 0 : order > 0;
    });
    for (QTreeWidgetItem* item : items) tree->addTopLevelItem(item);
}

// Stores the list for later AddItem calls and looks up again the icon of every existing item from
// its stored icon key; a null list clears them.
void ListView::SetSmallIcons(const ImageList* images) {
    ControlImpl& c = impl();
    c.images = images;
    QTreeWidget* tree = TreeOf(c);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        item->setIcon(0, IconOf(images, item->data(0, kIconKeyRole).toString()));
    }
}

}  // namespace kw
