// The list view in report view: columns with headers, rows with sub-items and small icons.
#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

#include "platform/winui/application.h"
#include "platform/winui/common_controls.h"
#include "platform/winui/internal.h"

namespace kw {

namespace {

// The item's key is kept in column 0 under this role; FindItem compares against it and ItemKey
// reads it back.
constexpr int kKeyRole = Qt::UserRole;
// The small-icon key is kept with the item so that SetSmallIcons can look up each item's icon
// again when the image list changes.
constexpr int kIconKeyRole = Qt::UserRole + 1;

QTreeWidget* TreeOf(const ControlImpl& c) {
    return detail::WidgetAs<QTreeWidget>(c);
}

// Turns a 1-based item number into the tree's 0-based top-level index. For example, item 3 reads
// topLevelItem(2); 0 or count + 1 goes to IndexOutOfBounds.
QTreeWidgetItem* ItemAt(const ControlImpl& c, int item) {
    QTreeWidget* tree = TreeOf(c);
    if (item < 1 || item > tree->topLevelItemCount()) detail::IndexOutOfBounds(c);
    return tree->topLevelItem(item - 1);
}

}  // namespace

ListView::ListView(Container& container, std::string name, int index)
    : Control(ControlKind::ListView, container, std::move(name), index) {
    ControlImpl& c = impl();
    auto* tree = new QTreeWidget(detail::ContainerWidget(container));
    // These settings make the tree act as a flat list: no branch decoration, no expanding, and
    // whole-row single selection.
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setAllColumnsShowFocus(true);
    tree->setIconSize(QSize(16, 16));
    tree->header()->setStretchLastSection(false);
    // The tree starts with one unnamed column so rows can show before any AddColumn. The first
    // AddColumn takes this column over instead of adding one.
    tree->setColumnCount(1);
    tree->headerItem()->setText(0, QString());
    detail::Attach(c, tree, 3000, 2000);
    // The rows' mouse events arrive at the viewport, not at the tree itself, so the viewport is
    // the widget watched.
    detail::WatchWidget(c, tree->viewport());
    detail::ForwardSignal(c, tree, &QTreeWidget::itemClicked, &Control::Click);
}

void ListView::AddColumn(const std::string& header, double widthTwips) {
    ControlImpl& c = impl();
    QTreeWidget* tree = TreeOf(c);
    // c.columns counts the columns added so far. With 0, column 0 already exists and is only
    // named. With 1, the count grows to 2 and column 1 is named.
    const int column = c.columns;
    if (column > 0) tree->setColumnCount(column + 1);
    tree->headerItem()->setText(column, Q(header));
    // A negative width converts to a negative pixel count, which is clamped to 0.
    tree->setColumnWidth(column, std::max(0, TwipsToPixelsX(widthTwips)));
    c.columns = column + 1;
}

int ListView::ColumnCount() const {
    return impl().columns;
}

std::string ListView::ColumnHeader(int column) const {
    if (column < 1 || column > impl().columns) detail::IndexOutOfBounds(impl());
    return S(TreeOf(impl())->headerItem()->text(column - 1));
}

double ListView::ColumnWidth(int column) const {
    if (column < 1 || column > impl().columns) detail::IndexOutOfBounds(impl());
    return PixelsToTwipsX(TreeOf(impl())->columnWidth(column - 1));
}

void ListView::SetColumnWidth(int column, double twips) {
    if (column < 1 || column > impl().columns) detail::IndexOutOfBounds(impl());
    TreeOf(impl())->setColumnWidth(column - 1, std::max(0, TwipsToPixelsX(twips)));
}

void ListView::AutoSizeColumns() {
    QTreeWidget* tree = TreeOf(impl());
    // Only the columns added through AddColumn are resized.
    for (int i = 0; i < impl().columns; ++i) tree->resizeColumnToContents(i);
}

int ListView::AddItem(const std::string& text, const std::string& key,
                      const std::string& smallIconKey) {
    ControlImpl& c = impl();
    // An empty key skips the uniqueness check, so any number of items may have one. A repeated
    // non-empty key goes to KeyNotUnique.
    if (!key.empty() && FindItem(key) != 0) {
        detail::KeyNotUnique(c);
    }
    QTreeWidget* tree = TreeOf(c);
    auto* item = new QTreeWidgetItem(tree);  // owned by the tree
    item->setText(0, Q(text));
    item->setData(0, kKeyRole, Q(key));
    item->setData(0, kIconKeyRole, Q(smallIconKey));
    item->setIcon(0, detail::IconOf(c.images, Q(smallIconKey)));
    // The new item is appended, so its 1-based number equals the new count.
    return tree->topLevelItemCount();
}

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

std::string ListView::SubItem(int item, int subItem) const {
    // Sub-item n is tree column n, because column 0 holds the item text. With 3 columns, only
    // sub-items 1 and 2 are valid.
    if (subItem < 1 || subItem >= impl().columns) detail::IndexOutOfBounds(impl());
    return S(ItemAt(impl(), item)->text(subItem));
}

void ListView::SetSubItem(int item, int subItem, const std::string& text) {
    if (subItem < 1 || subItem >= impl().columns) detail::IndexOutOfBounds(impl());
    ItemAt(impl(), item)->setText(subItem, Q(text));
}

// Linear search in row order; the first match wins and 0 means no match. The returned number is
// 1-based.
int ListView::FindItem(const std::string& key) const {
    QTreeWidget* tree = TreeOf(impl());
    const QString wanted = Q(key);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->data(0, kKeyRole).toString() == wanted) return i + 1;
    }
    return 0;
}

int ListView::SelectedItem() const {
    QTreeWidget* tree = TreeOf(impl());
    QTreeWidgetItem* current = tree->currentItem();
    // Returns 0 when there is no current item, otherwise the current item's 1-based number.
    return current == nullptr ? 0 : tree->indexOfTopLevelItem(current) + 1;
}

void ListView::Sort(int column, bool ascending) {
    ControlImpl& c = impl();
    // Unlike the other column arguments, this one is 0-based. Column 0 is accepted even before any
    // AddColumn, because of the max with 1.
    if (column < 0 || column >= std::max(1, c.columns)) detail::IndexOutOfBounds(c);
    QTreeWidget* tree = TreeOf(c);
    std::vector<QTreeWidgetItem*> items;
    while (tree->topLevelItemCount() > 0) items.push_back(tree->takeTopLevelItem(0));
    // Text order without regard to case, as the original list view sorted.
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        // Every item is taken out of the tree and put back in sorted order. The stable sort keeps
        // items with equal text in their previous order; descending just flips the comparison.
        const int order = a->text(column).compare(b->text(column), Qt::CaseInsensitive);
        return ascending ? order < 0 : order > 0;
    });
    for (QTreeWidgetItem* item : items) tree->addTopLevelItem(item);
}

void ListView::SetSmallIcons(const ImageList* images) {
    ControlImpl& c = impl();
    // Stored so that later AddItem calls use it; the existing items get their icons again from
    // their saved icon keys.
    c.images = images;
    QTreeWidget* tree = TreeOf(c);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        item->setIcon(0, detail::IconOf(images, item->data(0, kIconKeyRole).toString()));
    }
}

}  // namespace kw
