// The tab strip: tabs with keys, captions and images over a framed page, selected by the user
// (mouse, arrows, Ctrl+Tab) or by the program.
#include <QPointer>
#include <QStringList>
#include <algorithm>

#include "platform/winui/application.h"
#include "platform/winui/common_controls.h"
#include "platform/winui/internal.h"
#include "platform/winui/tab_strip_widget.h"

namespace kw {

using detail::TabStripWidget;

namespace {

TabStripWidget* StripOf(const ControlImpl& c) {
    return detail::WidgetAs<TabStripWidget>(c);
}

// Tab data: the key and the image key.
QString TabKeyAt(const QTabBar* bar, int i) {
    // AddTab stores each tab's data as the list {key, image key}; value() gives an empty string
    // when an entry is missing.
    return bar->tabData(i).toStringList().value(0);
}
QString TabImageKeyAt(const QTabBar* bar, int i) {
    return bar->tabData(i).toStringList().value(1);
}

}  // namespace

// ---- TabStrip ----

TabStrip::TabStrip(Container& container, std::string name, int index)
    : Control(ControlKind::TabStrip, container, std::move(name), index) {
    ControlImpl& c = impl();
    auto* strip = new TabStripWidget(detail::ContainerWidget(container));
    detail::Attach(c, strip, 3000, 2000);
    // Both the single-row bar and the rows view are watched, since either can be the one shown.
    detail::WatchWidget(c, strip->bar);
    detail::WatchWidget(c, strip->RowsView());
    detail::ForwardSignal(c, strip->bar, &QTabBar::currentChanged, &Control::Click);
    // The form's focus chain goes through the widget that takes the focus now.
    QPointer<ControlFilter> watched(c.filter);
    // The QPointer becomes null if the filter is deleted, so the callback checks it before
    // reaching the control. When a form is found, it schedules the form's focus chain again.
    strip->focusWidgetChanged = [watched] {
        ControlImpl* ci = watched ? watched->control() : nullptr;
        if (ci != nullptr && ci->form != nullptr)
            detail::ScheduleFocusChain(Access::Impl(*ci->form));
    };
}

int TabStrip::AddTab(const std::string& key, const std::string& caption,
                     const std::string& imageKey, int before) {
    ControlImpl& c = impl();
    QTabBar* bar = StripOf(c)->bar;
    // Empty keys are never checked for uniqueness; a repeated non-empty key goes to KeyNotUnique.
    if (!key.empty() && TabPosition(key) != 0) {
        detail::KeyNotUnique(c);
    }
    const int count = bar->count();
    // before is a 1-based position, and 0 means append. With 3 tabs, before 0 or 4 inserts at
    // index 3 and before 2 at index 1.
    if (before < 0 || before > count + 1) detail::IndexOutOfBounds(c);
    const int position = before == 0 ? count : before - 1;
    int added = 0;
    {
        // Inserting can change the current tab and emit currentChanged, for example when the first
        // tab is added. That happens inside the ProgramChange scope.
        ProgramChange change(c);
        added = bar->insertTab(position, detail::IconOf(c.images, Q(imageKey)), Q(caption));
        bar->setTabData(added, QStringList{Q(key), Q(imageKey)});
    }
    // Layout runs after the insertion, so the rows are arranged again with the new tab.
    StripOf(c)->Layout();
    // insertTab returns the index the tab actually got; +1 makes it 1-based.
    return added + 1;
}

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
    if (position < 1 || position > bar->count()) detail::IndexOutOfBounds(impl());
    return S(TabKeyAt(bar, position - 1));
}

std::string TabStrip::TabCaption(int position) const {
    QTabBar* bar = StripOf(impl())->bar;
    if (position < 1 || position > bar->count()) detail::IndexOutOfBounds(impl());
    return S(bar->tabText(position - 1));
}

void TabStrip::SetTabCaption(int position, const std::string& caption) {
    TabStripWidget* strip = StripOf(impl());
    if (position < 1 || position > strip->bar->count()) detail::IndexOutOfBounds(impl());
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
    // An empty strip has currentIndex -1, so this returns 0.
    return StripOf(impl())->bar->currentIndex() + 1;
}

std::string TabStrip::SelectedKey() const {
    QTabBar* bar = StripOf(impl())->bar;
    // Returns an empty string when no tab is selected.
    return bar->currentIndex() < 0 ? std::string() : S(TabKeyAt(bar, bar->currentIndex()));
}

void TabStrip::SelectTab(int position) {
    ControlImpl& c = impl();
    QTabBar* bar = StripOf(c)->bar;
    if (position < 1 || position > bar->count()) detail::IndexOutOfBounds(c);
    // Selecting the tab that is already current does nothing and raises no Click.
    if (position - 1 == bar->currentIndex()) return;
    {
        ProgramChange change(c);
        bar->setCurrentIndex(position - 1);
    }
    // Click is raised once, after the change scope has closed.
    detail::RaiseEvent(true, Click);
}

void TabStrip::SelectTab(const std::string& key) {
    const int position = TabPosition(key);
    // An unknown key goes to ElementNotFound instead of selecting anything.
    if (position == 0) detail::ElementNotFound(impl());
    SelectTab(position);
}

void TabStrip::SetImageList(const ImageList* images) {
    ControlImpl& c = impl();
    c.images = images;
    QTabBar* bar = StripOf(c)->bar;
    for (int i = 0; i < bar->count(); ++i)
        bar->setTabIcon(i, detail::IconOf(images, TabImageKeyAt(bar, i)));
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

// Checks the 1-based position and returns the tab's rectangle in strip pixels; the four getters
// convert it to twips.
QRect TabRectAt(const ControlImpl& c, int position) {
    const TabStripWidget* strip = StripOf(c);
    if (position < 1 || position > strip->bar->count()) detail::IndexOutOfBounds(c);
    return strip->TabRect(position - 1);
}

}  // namespace

double TabStrip::TabLeft(int position) const {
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
// steps its selection with wrap-around. With 4 tabs, forward from 4 gives 4 % 4 + 1 = 1, and
// backward from 1 gives (1 + 4 - 2) % 4 + 1 = 4. Returns false when no strip qualifies.
bool CycleTabStrip(FormImpl& form, bool forward) {
    for (Control* control : form.tabOrder) {
        ControlImpl& c = Access::Impl(*control);
        if (c.kind != ControlKind::TabStrip || !c.widget || !form.widget) continue;
        if (!c.widget->isVisibleTo(form.widget) || !c.widget->isEnabled()) continue;
        auto* strip = static_cast<TabStrip*>(control);
        const int count = strip->TabCount();
        if (count == 0) continue;
        // With no tab selected, the step counts from the first tab.
        const int current = std::max(strip->SelectedIndex(), 1);
        const int next = forward ? current % count + 1 : (current + count - 2) % count + 1;
        RunUserEvent([strip, next] { strip->SelectTab(next); });
        return true;
    }
    return false;
}

}  // namespace detail

}  // namespace kw
