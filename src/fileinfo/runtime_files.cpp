#include "fileinfo/runtime_files.h"

#include <link.h>

#include <QString>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "base/routines.h"
#include "db/product_database.h"
#include "diag/host_info.h"
#include "diag/trace_log.h"
#include "fileinfo/file_info.h"
#include "locale/catalogue.h"
#include "platform/automation/date_time.h"
#include "platform/automation/format.h"
#include "platform/registry/registry.h"
#include "platform/system/build_note.h"
#include "platform/system/files.h"

namespace kor {

namespace {

// The text of a version or date that is not there.
std::string NotAvailable() {
    return KOR_Message(112);
}

std::string Normal(const std::string& folder) {
    return std::filesystem::path(folder).lexically_normal().string();
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a name is looked for when the caller names no folders.
std::vector<std::string> FoldersOf(const std::string& name) {
    for (const ProductFile& file : ProductFileNames()) {
        if (file.name == name) return RuntimeSearchFolders(file);
    }
    return RuntimeSearchFolders(ProductFile{});
}

std::string UserHiveFolder() {
    return kw::FolderOf(kw::DefaultHivePaths().user.string());
}

std::string MachineHiveFolder() {
    return kw::FolderOf(kw::DefaultHivePaths().machine.string());
}

// The folders a missing file was looked for in, as the Location column shows them:
// "/usr/bin/; /usr/lib/keelwise/".
std::string SearchedFoldersText(const std::vector<std::string>& folders) {
    std::string text;
    for (const std::string& folder : folders) {
        if (!text.empty()) text += "; ";
        text += KOR_AddSeparator(folder);
    }
    return text;
}

std::string DatabaseFolder() {
    return kw::FolderOf(DefaultProductDatabasePath());
}

// The file in `folder` whose name equals `name` without regard to ASCII case; empty when none.
std::string FileNamedIgnoringCase(const std::string& folder, const std::string& name) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string found = entry.path().filename().string();
        const bool same =
            std::equal(found.begin(), found.end(), name.begin(), name.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            });
        if (same && kw::IsFile(entry.path().string())) return entry.path().string();
    }
    return {};
}

int CollectLibrary(dl_phdr_info* info, std::size_t, void* data) {
    auto* names = static_cast<std::vector<std::string>*>(data);
    // The program itself has no name here, and the kernel's virtual object no path.
    if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/')
        names->emplace_back(info->dlpi_name);
    return 0;
}

}  // namespace

const std::vector<ProductFile>& ProductFileNames() {
    static const std::vector<ProductFile> kFiles = {
        // The programs: the host, the database and registry tools, and the programs that
        // saving (scheduler at logon, service) and the alert button start.
        {"keelwise-options", {}},
        {"keelwise-db", {}},
        {"keelwise-reg", {}},
        {"KORSched.exe", {}},
        {"KORAlert.exe", {}},
        {"VoraRiro.exe", {}},
        {"KORFiles.exe", {}},
        // The component and the platform libraries it shares with its hosts.
        {"libVantrel3.so", {}},
        {"libkw_system.so", {}},
        {"libkw_automation.so", {}},
        {"libkw_registry.so", {}},
        {"libkw_com.so", {}},
        {"libkw_ado.so", {}},
        // The message catalogue, the help file and the database schemas.
        {"KORInit.nls", "keelwise"},
        {"keelwise.html", "keelwise"},
        {"sqlite.sql", "keelwise/schema"},
        {"postgres.sql", "keelwise/schema"},
        // The desktop entry, its icons and the manual pages.
        {"keelwise-options.desktop", "applications"},
        {"keelwise-options.png", "icons/hicolor/256x256/apps"},
        {"keelwise-options.svg", "icons/hicolor/scalable/apps"},
        {"keelwise-options.1.gz", "man/man1"},
        {"keelwise-db.1.gz", "man/man1"},
        {"keelwise-reg.1.gz", "man/man1"},
        // The settings, the embedded database and the host program's trace log.
        {"user.reg", {}, UserHiveFolder},
        {"machine.reg", {}, MachineHiveFolder},
        {"keelwise.db", {}, DatabaseFolder},
        {"keelwise-options.log", {}, TraceLogFolder},
    };
    return kFiles;
}

std::vector<std::string> LoadedLibraries() {
    std::vector<std::string> names;
    ::dl_iterate_phdr(CollectLibrary, &names);
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (std::string& name : names) {
        if (seen.insert(name).second) unique.push_back(std::move(name));
    }
    return unique;
}

std::vector<std::string> RuntimeSearchFolders(const ProductFile& file) {
    const std::string host = Host().folder;
    const std::string component = ComponentFolder();
    std::vector<std::string> candidates = {host, component};
    if (!file.shareFolder.empty()) {
        // bin/ and lib/ (or lib/keelwise/) below the prefix; share/ beside them.
        for (const std::string& prefix : {host + "/..", component + "/..", component + "/../.."}) {
            candidates.push_back(prefix + "/share/" + std::string(file.shareFolder));
        }
    }
    if (file.ownFolder != nullptr) candidates.push_back(file.ownFolder());
    std::vector<std::string> folders;
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        const std::string folder = Normal(candidate);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

std::vector<std::string> ProductLibrariesBesideTheComponent() {
    std::vector<std::string> names;
    const std::string folder = ComponentFolder();
    if (folder.empty()) return names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("libkw_") && name.ends_with(".so") &&
            kw::IsFile(entry.path().string())) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> RuntimeFileNames() {
    std::vector<std::string> names;
    std::set<std::string> found;  // the real files of the product's names, to leave out below
    const auto add = [&](const std::string& name, const std::vector<std::string>& folders) {
        if (std::find(names.begin(), names.end(), name) != names.end()) return;
        names.push_back(name);
        for (const std::string& folder : folders) {
            const std::string path = folder + "/" + name;
            if (kw::IsFile(path)) {
                found.insert(std::filesystem::weakly_canonical(path).string());
                break;
            }
        }
    };
    for (const ProductFile& file : ProductFileNames()) {
        add(std::string(file.name), RuntimeSearchFolders(file));
    }
    // The product's libraries that the list does not name (a database provider that is loaded
    // only when a connection asks for it, for example) are listed as soon as they are there.
    for (const std::string& library : ProductLibrariesBesideTheComponent()) {
        add(library, RuntimeSearchFolders(ProductFile{}));
    }
    for (const std::string& library : LoadedLibraries()) {
        std::error_code ec;
        const std::string real = std::filesystem::canonical(library, ec).string();
        if (found.count(ec ? library : real) == 0) names.push_back(library);
    }
    return names;
}

const std::array<std::string_view, 6>& RuntimeColumnHeaders() {
    static constexpr std::array<std::string_view, 6> kHeaders = {
        "File", "Location", "Version", "Size", "Date Created", "Date Modified"};
    return kHeaders;
}

std::string RuntimeSizeText(std::int64_t bytes) {
    // "#,##0" rather than "#,###": a file below half a kilobyte shows 0KB, not a bare "KB".
    return kw::Format(kw::Variant(static_cast<double>(bytes) / 1024.0), "#,##0KB");
}

std::string RuntimeVersionText(const CKORFileInfo& info) {
    const std::string version = info.FileVersionStr();
    switch (info.VersionOrigin()) {
        case CKORFileInfo::VersionSource::BuildRecord:
            return kw::BuildVersionText({version, info.BuildRevision()});
        case CKORFileInfo::VersionSource::Package:
            return version + " (package " + info.VersionPackage() + ")";
        default:
            return version;
    }
}

RuntimeRow DescribeRuntimeFile(const std::string& name, const std::vector<std::string>& folders) {
    RuntimeRow row;
    const bool absolute = !name.empty() && name.front() == '/';
    row.name = absolute ? BaseName(name) : name;
    std::vector<std::string> searched;
    try {
        if (absolute) {
            if (kw::IsFile(name)) row.path = name;
        } else {
            searched = folders.empty() ? FoldersOf(name) : folders;
            for (const std::string& folder : searched) {
                const std::string candidate = KOR_AddSeparator(folder) + name;
                if (kw::IsFile(candidate)) {
                    row.path = candidate;
                    break;
                }
            }
            // The product's names come from a platform whose file names ignore case
            // ("KORAlert.Exe" and "KORAlert.exe" are one file there).
            for (std::size_t i = 0; row.path.empty() && i < searched.size(); ++i) {
                row.path = FileNamedIgnoringCase(searched[i], name);
            }
        }
        if (row.path.empty()) {
            // Where it was looked for, so that support knows where it belongs.
            row.cells[kRuntimeFolder] =
                absolute ? KOR_AddSeparator(kw::FolderOf(name)) : SearchedFoldersText(searched);
            row.cells[kRuntimeVersion] = NotAvailable();
            return row;
        }
        CKORFileInfo info;
        row.cells[kRuntimeFolder] = KOR_AddSeparator(kw::FolderOf(row.path));
        if (!info.Create(row.path)) return row;
        row.cells[kRuntimeVersion] = RuntimeVersionText(info);
        row.cells[kRuntimeSize] = RuntimeSizeText(info.Length());
        const auto dateText = [](const kw::Variant& date) {
            return date.isEmpty() ? NotAvailable() : kw::Format(date, "General Date");
        };
        row.cells[kRuntimeCreated] = dateText(info.Created());
        row.cells[kRuntimeModified] = dateText(info.Modified());
    } catch (...) {
        // The cells filled so far stay; the list goes on with the next file.
    }
    return row;
}

std::string RuntimeTitleLine(const kw::Date& now) {
    return KOR_Message(406, KOR_UserName(), KOR_ComputerName(),
                       kw::Format(kw::Variant(now), "Mmm-d-yy h:mm AMPM"));
}

std::string RuntimeText(const std::string& titleLine, const std::vector<RuntimeRow>& rows) {
    constexpr std::string_view kLineEnd = "\r\n";
    std::string text = titleLine;
    text += kLineEnd;
    const auto& headers = RuntimeColumnHeaders();
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (i > 0) text += '\t';
        text += headers[i];
    }
    text += kLineEnd;
    for (const RuntimeRow& row : rows) {
        text += row.name;
        for (const std::string& cell : row.cells) {
            text += '\t';
            text += cell;
        }
        text += kLineEnd;
    }
    return text;
}

void SortRuntimeRows(std::vector<RuntimeRow>& rows) {
    // The list view's order: text without regard to case, equal names keeping their turn.
    std::stable_sort(rows.begin(), rows.end(), [](const RuntimeRow& a, const RuntimeRow& b) {
        return QString::fromStdString(a.name).compare(QString::fromStdString(b.name),
                                                      Qt::CaseInsensitive) < 0;
    });
}

std::string RuntimeInfoText() {
    std::vector<RuntimeRow> rows;
    for (const std::string& name : RuntimeFileNames()) {
        rows.push_back(DescribeRuntimeFile(name, {}));
    }
    SortRuntimeRows(rows);
    return RuntimeText(RuntimeTitleLine(kw::Now()), rows);
}

}  // namespace kor
