// The common controls: the tab strip (rows of tabs over a framed client area; controls are
// placed over it, not in it), the list view in report view, and the image list that supplies
// images to both.
//
// Promises:
//  - Tabs are numbered from 1, carry a key, a caption and an image key into the image list.
//  - Selecting a tab, by the user or by the program, raises Click when the selection changes;
//    clicking the tab already selected raises nothing.
//  - Ctrl+Tab and Ctrl+Shift+Tab anywhere on the form select the next and previous tab; on the
//    focused tab strip Left and Right select the previous and next tab.
//  - With MultiRow set (the default), tabs that do not fit in one row wrap, in tab order, into as
//    many rows as they need, each row stretched to the strip's width and every tab inside it. The
//    row holding the selected tab lies next to the page; the rows behind it keep their turn (the
//    rows rotate), and Up and Down bring the row behind or the back row to the front. Without
//    MultiRow, tabs that do not fit scroll in one row behind arrow buttons. Assistive technology
//    sees every tab, in one row or several, as a page tab it can select.
//  - An image list keeps images by key, in the order added; a key added twice replaces the image.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/winui/control.h"

namespace kw {

class IconImage;

namespace detail {
struct ImageListImpl;
}

// Images the window layer can draw without files of its own.
enum class StandardImage {
    Information,
    Warning,
    Critical,
    Question,
    Computer,
    Folder,
    File,
    Desktop,
    Trash,
    Network,
    Drive,
    Help,
};

class ImageList {
  public:
    ImageList();
    ~ImageList();
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    // Adds an image from an image file (PNG, SVG, ICO, ...); false when it cannot be read.
    bool AddFile(const std::string& key, const std::string& path);
    // Adds the image from encoded image data (for example PNG bytes); false when unreadable.
    bool AddData(const std::string& key, const std::string& bytes);
    void AddStandard(const std::string& key, StandardImage image);
    // The icon the desktop shows for this file (by its kind); false when the file does not exist.
    bool AddFileIcon(const std::string& key, const std::string& filePath);
    // An icon drawn from the desktop's theme (theme_icon.h); false when it is empty.
    bool AddIcon(const std::string& key, const IconImage& icon);
    // The application's own icon.
    void AddAppIcon(const std::string& key);
    bool Exists(const std::string& key) const;
    int Count() const;
    std::vector<std::string> Keys() const;
    void Clear();

  private:
    friend struct detail::Access;
    std::unique_ptr<detail::ImageListImpl> impl_;
};

class TabStrip : public Control {
  public:
    TabStrip(Container& container, std::string name, int index = -1);

    // Adds a tab at the end (or before position `before`, 1-based) and returns its position.
    // A key already used raises InvalidProcedureCall (5).
    int AddTab(const std::string& key, const std::string& caption, const std::string& imageKey = {},
               int before = 0);
    void ClearTabs();
    int TabCount() const;
    std::string TabKey(int position) const;
    std::string TabCaption(int position) const;
    void SetTabCaption(int position, const std::string& caption);
    // 1-based position of the tab with this key; 0 when none has it.
    int TabPosition(const std::string& key) const;

    // The selected tab (0 when there are no tabs).
    int SelectedIndex() const;
    std::string SelectedKey() const;
    void SelectTab(int position);
    void SelectTab(const std::string& key);

    // The image list the tab images come from (nullptr = none); it must outlive the tab strip.
    void SetImageList(const ImageList* images);

    bool MultiRow() const;
    void SetMultiRow(bool multiRow);
    // The number of rows the tabs take now (0 without tabs).
    int Rows() const;

    // Where a tab lies now, in twips relative to the tab strip (a tab scrolled out of a single
    // row lies outside it).
    double TabLeft(int position) const;
    double TabTop(int position) const;
    double TabWidth(int position) const;
    double TabHeight(int position) const;
};

// A list view in report view: columns with headers, one row per item with sub-items.
class ListView : public Control {
  public:
    ListView(Container& container, std::string name, int index = -1);

    void AddColumn(const std::string& header, double widthTwips = 1440);
    int ColumnCount() const;
    std::string ColumnHeader(int column) const;  // 1-based
    double ColumnWidth(int column) const;
    void SetColumnWidth(int column, double twips);
    // Sizes every column to fit its header and contents.
    void AutoSizeColumns();

    // Adds a row and returns its position (1-based). The icon key names an image of the small
    // image list.
    int AddItem(const std::string& text, const std::string& key = {},
                const std::string& smallIconKey = {});
    void ClearItems();
    int ItemCount() const;
    std::string ItemText(int item) const;
    std::string ItemKey(int item) const;
    // Sub-items are numbered 1 .. columns-1.
    std::string SubItem(int item, int subItem) const;
    void SetSubItem(int item, int subItem, const std::string& text);
    // The item with the given key; 0 when none.
    int FindItem(const std::string& key) const;
    int SelectedItem() const;

    // Sorts the rows by a column (0 = the item text) in ascending or descending text order.
    void Sort(int column = 0, bool ascending = true);

    // The image list of the item icons; it must outlive the list view.
    void SetSmallIcons(const ImageList* images);
};

}  // namespace kw
