// The tab strip's widget, for the window layer's own sources: the tabs in one row (a QTabBar,
// which also keeps the tabs' keys, captions, images and the selection) or, when they do not fit
// and MultiRow is set, in several rows drawn by a view of its own, over a framed page.
#pragma once

#include <QRect>
#include <QTabBar>
#include <QWidget>
#include <functional>

namespace kw::detail {

class TabRowsWidget;

class TabStripWidget : public QWidget {
  public:
    explicit TabStripWidget(QWidget* parent);

    // Places the tabs for the strip's width: one row or several.
    void Layout();
    // The number of rows the tabs take (0 without tabs).
    int RowCount() const;
    // The tab's place in this widget.
    QRect TabRect(int index) const;
    // The several-rows view (hidden while the tabs fit in one row).
    QWidget* RowsView() const;

    QTabBar* bar;
    bool multiRow = true;
    bool severalRows = false;
    // Called when the widget that takes the strip's focus changes.
    std::function<void()> focusWidgetChanged;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Swaps the single-row bar for the rows view or back, keeping the focus on the strip.
    void ShowRows(bool several);

    TabRowsWidget* rows_;
};

}  // namespace kw::detail
