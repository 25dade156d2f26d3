// The files the runtime versions dialog lists, and their rows: the product's own files, looked up
// where the product keeps them, and every shared library the running process has loaded, each
// described with its folder, version, size and dates; and the text form of the list that support
// staff paste into a ticket.
//
// Promises:
//  - ProductFileNames() holds the product's 27 files in a fixed order; LoadedLibraries() the
//    absolute paths of the loaded shared objects in load order, without the program itself, the
//    kernel's virtual object and repeats.
//  - DescribeRuntimeFile never raises: a file that is not found gets its name and message 112 as
//    its version; a file whose facts fail half way keeps the cells filled before the failure.
//  - RuntimeText gives the clipboard form: the title line (message 406 with the user, the computer
//    and the time), the column headers, then one line per row, cells separated by tabs, every
//    line ended by CR LF.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/variant.h"

namespace kor {

class CKORFileInfo;

// A product file: its name, the folder under <prefix>/share where an installation keeps it (empty
// for programs and libraries, which live beside the host program or the component), and, for
// settings and data kept elsewhere, a routine that names their folder.
struct ProductFile {
    std::string_view name;
    std::string_view shareFolder;
    std::string (*ownFolder)() = nullptr;
};
const std::vector<ProductFile>& ProductFileNames();

// The loaded shared objects (absolute paths), in load order.
std::vector<std::string> LoadedLibraries();

// The folders a product file is looked for in: the host program's folder, the component's folder,
// its share folder under the installation prefixes those folders suggest, then its own folder.
std::vector<std::string> RuntimeSearchFolders(const ProductFile& file);

// The product's shared libraries in the component's folder (libkw_*.so), by name.
std::vector<std::string> ProductLibrariesBesideTheComponent();

// The names the dialog lists: the product's files, the product's libraries beside the component
// that are not among them, then the loaded libraries that are not one of those.
std::vector<std::string> RuntimeFileNames();

// One row of the list: the file name and the five cells of the columns after it.
struct RuntimeRow {
    std::string name;
    std::string path;                  // where it was found; empty when it was not
    std::array<std::string, 5> cells;  // folder, version, size, created, modified
};
inline constexpr int kRuntimeFolder = 0;
inline constexpr int kRuntimeVersion = 1;
inline constexpr int kRuntimeSize = 2;
inline constexpr int kRuntimeCreated = 3;
inline constexpr int kRuntimeModified = 4;

// The column headers: "File", "Location", "Version", "Size", "Date Created", "Date Modified".
const std::array<std::string_view, 6>& RuntimeColumnHeaders();

// The row of one name: an absolute path is taken as it is; a bare name is looked for in
// `folders`, or when that is empty where the product keeps a file of that name (beside the host
// program and the component for a name that is not the product's); a file whose name differs
// only in case counts when no exact one is found. A file that is not found has the folders it
// was looked for in as its location ("/usr/bin/; /usr/lib/keelwise/").
RuntimeRow DescribeRuntimeFile(const std::string& name, const std::vector<std::string>& folders);

// The Version cell of a file: the product's version with its revision, "4.1.0 (revision
// 2932c6d)", for a file with the product's version record; a package's version with the package,
// "3.40.1-2+deb12u2 (package libsqlite3-0)"; else the file's version as it stands.
std::string RuntimeVersionText(const CKORFileInfo& info);

// A size in kilobytes as the list shows it ("1,234KB").
std::string RuntimeSizeText(std::int64_t bytes);

// The title line's text (message 406) for a moment.
std::string RuntimeTitleLine(const kw::Date& now);

// The clipboard form of the rows, in the order given.
std::string RuntimeText(const std::string& titleLine, const std::vector<RuntimeRow>& rows);

// Sorts rows by name as the list view does (text order without regard to case).
void SortRuntimeRows(std::vector<RuntimeRow>& rows);

// The whole list as text, as the dialog's Copy would place it on the clipboard now.
std::string RuntimeInfoText();

}  // namespace kor
