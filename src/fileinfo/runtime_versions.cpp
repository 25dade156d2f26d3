/*
 * Implements the runtime versions dialog and the name collection it reads. ShowRuntimeInfo fills a
 * stack dialog's collection from RuntimeFileNames, skipping names already held under any case,
 * then ShowDialog runs Load once and shows the window modally. Load walks the collection from 1 to
 * Count and gives each key and name to AddRow, which builds the row with DescribeRuntimeFile and
 * adds an icon and five cells. Copy reads the rows back from the list view in screen order and
 * formats them with RuntimeText. Layout places the controls from the twip constants when the
 * dialog is built and on every Resize.
 */
#include "fileinfo/runtime_versions.h"

#include <QString>
#include <algorithm>

#include "diag/message_box.h"
#include "diag/report_and_continue.h"
#include "fileinfo/file_info.h"
#include "fileinfo/runtime_files.h"
#include "locale/catalogue.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"
#include "platform/winui/application.h"

namespace kor {

namespace {

// The runtime's "This key is already associated with an element of this collection".
constexpr std::int32_t kErrDuplicateKey = 457;
// Raised by Item and Key for any index outside 1..Count.
constexpr std::int32_t kErrSubscript = 9;

// Design layout, in twips.
constexpr double kClientWidth = 9600;
constexpr double kClientHeight = 4800;
constexpr double kMargin = 90;
constexpr double kButtonHeight = 345;
constexpr double kCloseWidth = 1200;
constexpr double kCopyWidth = 1800;
constexpr double kButtonGap = 120;

// QString comparison without case, so "libc.so.6" and "LIBC.so.6" count as one key.
bool SameKey(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Sets the wait cursor for a scope.
class WaitCursor {
  public:
    WaitCursor() { kw::Screen().SetMousePointer(kw::pointer::Hourglass); }
    // Resets to the Default pointer, not to the pointer shown before; the destructor also runs
    // when the scope exits by an exception.
    ~WaitCursor() { kw::Screen().SetMousePointer(kw::pointer::Default); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// ---- FileNameCollection ----

void FileNameCollection::Add(const std::string& name, const std::string& key) {
    // An empty key stores the name as its own key.
    const std::string& k = key.empty() ? name : key;
    // The check comes before emplace_back, so a raise leaves the collection unchanged.
    if (Contains(k)) {
        kw::Raise(kErrDuplicateKey, "FKORRuntimeVersions.Files",
                  "This key is already associated with an element of this collection");
    }
    items_.emplace_back(k, name);
}

const std::string& FileNameCollection::Item(int index) const {
    if (index < 1 || index > Count()) {
        kw::Raise(kErrSubscript, "FKORRuntimeVersions.Files", "Subscript out of range");
    }
    // The public index is 1-based, so index 1 reads items_[0].
    return items_[static_cast<std::size_t>(index - 1)].second;
}

const std::string& FileNameCollection::Key(int index) const {
    if (index < 1 || index > Count()) {
        kw::Raise(kErrSubscript, "FKORRuntimeVersions.Files", "Subscript out of range");
    }
    return items_[static_cast<std::size_t>(index - 1)].first;
}

bool FileNameCollection::Contains(const std::string& key) const {
    for (const auto& item : items_) {
        // A linear scan, so adding n names costs n² comparisons in all.
        if (SameKey(item.first, key)) return true;
    }
    return false;
}

// ---- The dialog ----

FKORRuntimeVersions::FKORRuntimeVersions()
    : kw::Form("FKORRuntimeVersions"),
      ListView(*this, "ListView"),
      cmdCopy(*this, "cmdCopy"),
      cmdClose(*this, "cmdClose") {
    // English captions until Load replaces them with catalogue texts.
    SetCaption("Runtime Files");
    cmdClose.SetCaption("Close");
    cmdCopy.SetCaption("Copy To Clipboard");
    // Escape presses Close.
    cmdClose.SetCancel(true);
    SetResizable(true);
    SetClientSize(kClientWidth, kClientHeight);
    // Six columns start at 1440 twips each; Load sizes them to their contents afterwards.
    for (std::string_view header : RuntimeColumnHeaders()) {
        ListView.AddColumn(std::string(header), 1440);
    }
    ListView.SetSmallIcons(&imgIcons);
    Layout();

    Resize = [this] { Layout(); };
    cmdClose.Click = [this] { Unload(); };
    cmdCopy.Click = [this] { Copy(); };
}

FKORRuntimeVersions::~FKORRuntimeVersions() = default;

void FKORRuntimeVersions::Layout() {
    // The list fills the window above the buttons; the buttons keep to the bottom right.
    const double width =
        std::max(ScaleWidth(), kCloseWidth + kCopyWidth + kButtonGap + 2 * kMargin);
    const double height = std::max(ScaleHeight(), kButtonHeight * 3);
    // At the design height: 4800−90−345 = 4365, so the list is 4365−180 = 4185 twips tall.
    const double buttonTop = height - kMargin - kButtonHeight;
    ListView.Move(kMargin, kMargin, width - 2 * kMargin, buttonTop - 2 * kMargin);
    cmdClose.Move(width - kMargin - kCloseWidth, buttonTop, kCloseWidth, kButtonHeight);
    // At the design width Copy starts at 9600−90−1200−120−1800 = 6390.
    cmdCopy.Move(width - kMargin - kCloseWidth - kButtonGap - kCopyWidth, buttonTop, kCopyWidth,
                 kButtonHeight);
}

void FKORRuntimeVersions::AddRow(const std::string& key, const std::string& name) {
    // An empty SearchFolders means the product's own places.
    const RuntimeRow row = DescribeRuntimeFile(name, SearchFolders);
    // The small icon of the file's type from the desktop's theme; the toolkit's own file icon
    // where the theme has none.
    std::string iconKey;
    if (!row.path.empty()) {
        CKORFileInfo info;
        // The theme icon comes first; AddFileIcon is tried only when Create or AddIcon fails.
        const bool added = (info.Create(row.path) && imgIcons.AddIcon(key, info.SmallIcon())) ||
                           imgIcons.AddFileIcon(key, row.path);
        // An empty icon key adds the item without an icon.
        if (added) iconKey = key;
    }
    const int item = ListView.AddItem(row.name, key, iconKey);
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        // Subitem i+1 takes cells[i], so the cells follow the header order after "File".
        ListView.SetSubItem(item, static_cast<int>(i) + 1, row.cells[i]);
    }
}

void FKORRuntimeVersions::Load() {
    // Set before any work, so a second call, or a call after a failed first one, adds no rows
    // twice.
    if (loaded_) return;
    loaded_ = true;
    SetCaption(KOR_Message(411));
    cmdClose.SetCaption(KOR_Message(8));
    cmdCopy.SetCaption(KOR_Message(415));
    ListView.SetAccessibleName(KOR_Message(411));
    SetAppIcon();
    kw::SetApplicationIcon();

    WaitCursor wait;
    for (int i = 1; i <= files_.Count(); ++i) {
        std::string key;
        std::string name;
        try {
            key = files_.Key(i);
            name = files_.Item(i);
        } catch (...) {
            // The collection cannot be walked: say so once and leave the list empty.
            if (i == 1) KORMsgBox(KOR_Message(416), mb::Exclamation);
            break;
        }
        // One file's failure leaves its row as far as it got; the next file goes on.
        RunReported([&] { AddRow(key, name); }, [] {});
    }
    ListView.AutoSizeColumns();
    // Sorted after all rows are added, by the name column, ascending.
    ListView.Sort(0, true);
}

void FKORRuntimeVersions::ShowDialog(kw::Form* owner) {
    Load();
    ShowModal(owner);
}

std::string FKORRuntimeVersions::CopyText() const {
    std::vector<RuntimeRow> rows;
    // Items are read in display order, so the sort and any later reordering carry into the text.
    for (int item = 1; item <= ListView.ItemCount(); ++item) {
        RuntimeRow row;
        row.name = ListView.ItemText(item);
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            row.cells[i] = ListView.SubItem(item, static_cast<int>(i) + 1);
        }
        rows.push_back(std::move(row));
    }
    // The title carries the time of the copy, not of the load.
    return RuntimeText(RuntimeTitleLine(kw::Now()), rows);
}

void FKORRuntimeVersions::Copy() {
    ReportAndContinue([&] {
        kw::ClipboardSetText(CopyText());
        // Reached only if ClipboardSetText returns normally, so a failed copy leaves the button
        // enabled.
        cmdCopy.SetEnabled(false);
        KORMsgBox(KOR_Message(410), mb::Information, {}, {}, 0, hWnd());
    });
}

void ShowRuntimeInfo(kw::Form* owner) {
    ReportAndContinue([&] {
        FKORRuntimeVersions dialog;
        for (const std::string& name : RuntimeFileNames()) {
            // Contains avoids Add's raise of 457 for a name that repeats under a different case.
            if (!dialog.Files().Contains(name)) dialog.Files().Add(name);
        }
        dialog.ShowDialog(owner);
    });
}

}  // namespace kor
