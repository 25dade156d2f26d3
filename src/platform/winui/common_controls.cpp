#include "platform/winui/common_controls.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTreeWidget>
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

namespace {

// Error numbers of the original common controls.
constexpr std::int32_t kIndexOutOfBounds = 35600;
constexpr std::int32_t kElementNotFound = 35601;
constexpr std::int32_t kKeyNotUnique = 35602;

[[noreturn]] void OutOfBounds(const ControlImpl& c) {
    Raise(kIndexOutOfBounds, c.name, "Index out of bounds");
}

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
    return QStyle::SP_FileIcon;
}

QIcon IconOf(const ImageList* images, const QString& key) {
    if (images == nullptr || key.isEmpty()) return {};
    return Access::Impl(*images).Icon(S(key));
}

// The tab strip: a row of tabs over a framed area.
class TabStripWidget : public QWidget {
  public:
    explicit TabStripWidget(QWidget* parent) : QWidget(parent), bar(new QTabBar(this)) {
        bar->setDrawBase(false);
        bar->setExpanding(false);
        bar->setUsesScrollButtons(true);
        bar->setFocusPolicy(Qt::StrongFocus);
        setFocusProxy(bar);
    }
    void Layout() {
        bar->setGeometry(0, 0, width(), bar->sizeHint().height());
        update();
    }
    QTabBar* bar;

  protected:
    void resizeEvent(QResizeEvent* /*event*/) override { Layout(); }
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        QStyleOptionTabWidgetFrame option;
        option.initFrom(this);
        const int top = std::max(0, bar->height() - 1);
        option.rect = QRect(0, top, width(), height() - top);
        option.shape = QTabBar::RoundedNorth;
        option.tabBarSize = bar->size();
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
    }
};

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

constexpr int kKeyRole = Qt::UserRole;
constexpr int kIconKeyRole = Qt::UserRole + 1;

}  // namespace

// ---- ImageList ----

namespace detail {

QIcon ImageListImpl::Icon(const std::string& key) const {
    for (const auto& [name, icon] : images) {
        if (name == key) return icon;
    }
    return {};
}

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

ImageList::ImageList() : impl_(std::make_unique<detail::ImageListImpl>()) {
    EnsureApplication();
}
ImageList::~ImageList() = default;

bool ImageList::AddFile(const std::string& key, const std::string& path) {
    QImageReader reader(Q(path));
    const QImage image = reader.read();
    if (image.isNull()) return false;
    impl_->Put(key, QIcon(QPixmap::fromImage(image)));
    return true;
}

bool ImageList::AddData(const std::string& key, const std::string& bytes) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size()))) {
        return false;
    }
    impl_->Put(key, QIcon(QPixmap::fromImage(image)));
    return true;
}

void ImageList::AddStandard(const std::string& key, StandardImage image) {
    impl_->Put(key, QApplication::style()->standardIcon(PixmapOf(image)));
}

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

void ImageList::Clear() {
    impl_->images.clear();
}

// ---- TabStrip ----

TabStrip::TabStrip(Container& container, std::string name, int index)
    : Control(ControlKind::TabStrip, container, std::move(name), index) {
    ControlImpl& c = impl();
    auto* strip = new TabStripWidget(detail::ContainerWidget(container));
    c.width = 3000;
    c.height = 2000;
    detail::Attach(c, strip);
    detail::WatchWidget(c, strip->bar);
    ControlFilter* filter = c.filter;
    QObject::connect(strip->bar, &QTabBar::currentChanged, filter, [filter](int) {
        ControlImpl* ci = filter->control();
        if (ci == nullptr || ci->programmatic > 0) return;
        detail::RaiseEvent(false, ci->owner->Click);
    });
}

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
        ProgramChange change(c);
        added = bar->insertTab(position, IconOf(c.images, Q(imageKey)), Q(caption));
        bar->setTabData(added, QStringList{Q(key), Q(imageKey)});
    }
    StripOf(c)->Layout();
    return added + 1;
}

void TabStrip::ClearTabs() {
    ControlImpl& c = impl();
    QTabBar* bar = StripOf(c)->bar;
    ProgramChange change(c);
    while (bar->count() > 0) bar->removeTab(bar->count() - 1);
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
    strip->Layout();
}

int TabStrip::TabPosition(const std::string& key) const {
    QTabBar* bar = StripOf(impl())->bar;
    const QString wanted = Q(key);
    for (int i = 0; i < bar->count(); ++i) {
        if (TabKeyAt(bar, i) == wanted) return i + 1;
    }
    return 0;
}

int TabStrip::SelectedIndex() const {
    return StripOf(impl())->bar->currentIndex() + 1;
}

std::string TabStrip::SelectedKey() const {
    QTabBar* bar = StripOf(impl())->bar;
    return bar->currentIndex() < 0 ? std::string() : S(TabKeyAt(bar, bar->currentIndex()));
}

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

void TabStrip::SelectTab(const std::string& key) {
    const int position = TabPosition(key);
    if (position == 0) Raise(kElementNotFound, impl().name, "Element not found");
    SelectTab(position);
}

void TabStrip::SetImageList(const ImageList* images) {
    ControlImpl& c = impl();
    c.images = images;
    QTabBar* bar = StripOf(c)->bar;
    for (int i = 0; i < bar->count(); ++i)
        bar->setTabIcon(i, IconOf(images, TabImageKeyAt(bar, i)));
    StripOf(c)->Layout();
}

namespace detail {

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

QTreeWidgetItem* ItemAt(const ControlImpl& c, int item) {
    QTreeWidget* tree = TreeOf(c);
    if (item < 1 || item > tree->topLevelItemCount()) OutOfBounds(c);
    return tree->topLevelItem(item - 1);
}

}  // namespace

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
    tree->setColumnCount(1);
    tree->headerItem()->setText(0, QString());
    c.width = 3000;
    c.height = 2000;
    detail::Attach(c, tree);
    detail::WatchWidget(c, tree->viewport());
    ControlFilter* filter = c.filter;
    QObject::connect(tree, &QTreeWidget::itemClicked, filter, [filter](QTreeWidgetItem*, int) {
        ControlImpl* ci = filter->control();
        if (ci == nullptr || ci->programmatic > 0) return;
        detail::RaiseEvent(false, ci->owner->Click);
    });
}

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
    if (subItem < 1 || subItem >= impl().columns) OutOfBounds(impl());
    return S(ItemAt(impl(), item)->text(subItem));
}

void ListView::SetSubItem(int item, int subItem, const std::string& text) {
    if (subItem < 1 || subItem >= impl().columns) OutOfBounds(impl());
    ItemAt(impl(), item)->setText(subItem, Q(text));
}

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
    return current == nullptr ? 0 : tree->indexOfTopLevelItem(current) + 1;
}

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
