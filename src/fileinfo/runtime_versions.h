// FKORRuntimeVersions: the runtime versions dialog. Support staff see which files of the product
// and of its runtime this machine has, with folder, version, size and dates, and copy that list to
// the clipboard for a support ticket. ShowRuntimeInfo fills it with the product's files and every
// shared library the process has loaded, and shows it modally.
//
// Promises:
//  - Load (run by ShowDialog, once) captions the window from the catalogue (411, Close 8, Copy
//    415), shows the wait cursor while it looks up each name of Files, fills one row per name
//    (icon, name, folder, version, size "#,##0KB", created and modified as "General Date"; a
//    missing file or date reads message 112), sizes the columns to their contents and sorts the
//    rows by name. A failure on one file keeps that row's cells filled so far; the rest go on.
//  - Copy puts CopyText() on the clipboard (the rows in their order on screen), disables the Copy
//    button and says so (message 410). CopyText is the text RuntimeText builds from the rows.
//  - Resizing keeps the list filling the window and the two buttons at the bottom right.
//  - Close (and Escape) unload the dialog. Nothing here raises to its caller: unexpected errors
//    are reported as the diagnostics do (KOR_ErrorReport).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/winui/common_controls.h"
#include "platform/winui/controls.h"
#include "platform/winui/form.h"

namespace kor {

// A collection of file names, each kept under a key (the name itself unless given); keys compare
// without regard to case, and a key added twice raises 457 as the runtime's collections did.
class FileNameCollection {
  public:
    void Add(const std::string& name, const std::string& key = {});
    int Count() const { return static_cast<int>(items_.size()); }
    // 1-based.
    const std::string& Item(int index) const;
    const std::string& Key(int index) const;
    bool Contains(const std::string& key) const;

  private:
    std::vector<std::pair<std::string, std::string>> items_;  // key, name
};

class FKORRuntimeVersions : public kw::Form {
  public:
    FKORRuntimeVersions();
    ~FKORRuntimeVersions() override;

    FileNameCollection& Files() { return files_; }
    // The folders a bare name is looked for in; empty (the default) for the product's own places.
    std::vector<std::string> SearchFolders;

    // Fills the list from Files (once; later calls do nothing).
    void Load();
    // Loads and shows the dialog modally; returns when it is closed.
    void ShowDialog(kw::Form* owner = nullptr);

    // The list as the Copy button places it on the clipboard.
    std::string CopyText() const;
    // The Copy button's action.
    void Copy();

    kw::ImageList imgIcons;
    kw::ListView ListView;
    kw::CommandButton cmdCopy;
    kw::CommandButton cmdClose;

  private:
    void Layout();
    void AddRow(const std::string& key, const std::string& name);

    FileNameCollection files_;
    bool loaded_ = false;
};

// Shows the runtime versions dialog with the product's files and the loaded runtime, owned by
// `owner` (may be null); returns when it is closed. Never raises.
void ShowRuntimeInfo(kw::Form* owner);

}  // namespace kor
