/*
 * CKORFileInfo binds to one path at a time. Fill clears the object, reads the path with statx,
 * maps its kind and flags to fileattr bits, and turns its times into 100-nanosecond ticks since
 * 1601. SearchFirst reads every matching name of a folder up front, sorts them, and SearchNext
 * fills each one in turn. MIME and version facts are worked out on first request and cached in
 * optionals that Clear resets, so they always belong to the path currently bound. Versions tries
 * the MZ/NE/PE headers and version resource first, then the ELF record, then the owning package,
 * and last the version carried in file names.
 */
#include "fileinfo/file_info.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <algorithm>
#include <cstdlib>

#include "fileinfo/exe_image.h"
#include "fileinfo/package_owner.h"
#include "locale/locale_settings.h"
#include "platform/system/files.h"

namespace kor {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600;

// Converts a statx timestamp with FileTimeOf, the same way for modified, accessed and birth times.
std::int64_t StampToFileTime(const struct statx_timestamp& t) {
    return FileTimeOf(t.tv_sec, t.tv_nsec);
}

// The path without trailing "/" (the root stays "/").
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Expects trailing slashes already removed: "a/b" gives "b", "name" gives itself, "/" stays "/",
// but "a/" would give an empty name.
std::string BaseName(const std::string& path) {
    if (path == "/") return path;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file time of 0 stands for "no time", for example a birth time the file system does not keep,
// and gives an empty Variant.
kw::Variant DateOf(std::int64_t fileTime) {
    if (fileTime == 0) return kw::Variant();
    return kw::Variant(KOR_FILETIMEToDate(fileTime));
}

// realpath with a null buffer allocates the result, which is freed here; on failure the path is
// returned unchanged.
std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

}  // namespace

// Shifts the epoch to 1601 and counts 100 ns ticks: 0 s and 150 ns give 11644473600 * 10^7 + 1,
// and the remaining 50 ns are dropped by the integer division.
std::int64_t FileTimeOf(std::int64_t unixSeconds, std::uint32_t nanoseconds) {
    return (unixSeconds + kEpochDifference) * 10'000'000 + nanoseconds / 100;
}

CKORFileInfo::CKORFileInfo(bool readVersions) : readVersions_(readVersions) {}

CKORFileInfo::~CKORFileInfo() = default;

// Leaves the search fields alone, so SearchNext can call Fill (which clears) between entries;
// dropping both caches makes Mime and Versions recompute for the next path.
void CKORFileInfo::Clear() {
    bound_ = false;
    path_.clear();
    name_.clear();
    attributes_ = 0;
    length_ = 0;
    modified_ = created_ = accessed_ = 0;
    versions_.reset();
    mime_.reset();
}

bool CKORFileInfo::Fill(const std::string& given) {
    Clear();
    if (given.empty()) return false;
    const std::string path = WithoutTrailingSlash(given);
    struct statx st {};
    constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;
    // This call follows links, so a link reports its target's kind, size and times; on failure the
    // object stays cleared.
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, kMask, &st) != 0) return false;
    struct statx link {};
    // The second call does not follow links and only learns whether the path itself is a link; if
    // it fails, the entry simply gets no ReparsePoint bit.
    const bool isLink = ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                                STATX_TYPE, &link) == 0 &&
                        S_ISLNK(link.stx_mode);

    path_ = path;
    name_ = BaseName(path);
    std::int32_t attributes = 0;
    // Read-only when the owner's write bit is off or the file is marked immutable.
    if ((st.stx_mode & S_IWUSR) == 0 || (st.stx_attributes & STATX_ATTR_IMMUTABLE) != 0) {
        attributes |= fileattr::ReadOnly;
    }
    // Dot names count as hidden; the size test excludes ".", and ".." is excluded by name.
    if (name_.size() > 1 && name_.front() == '.' && name_ != "..") attributes |= fileattr::Hidden;
    if (S_ISDIR(st.stx_mode)) {
        attributes |= fileattr::Directory;
    } else if (S_ISREG(st.stx_mode)) {
        attributes |= fileattr::Archive;
    } else {
        attributes |= fileattr::System;
    }
    if (isLink) attributes |= fileattr::ReparsePoint;
    if ((st.stx_attributes & STATX_ATTR_COMPRESSED) != 0) attributes |= fileattr::Compressed;
    if ((st.stx_attributes & STATX_ATTR_ENCRYPTED) != 0) attributes |= fileattr::Encrypted;
    if (attributes == 0) attributes = fileattr::Normal;
    attributes_ = attributes;
    length_ = static_cast<std::int64_t>(st.stx_size);
    modified_ = StampToFileTime(st.stx_mtime);
    accessed_ = StampToFileTime(st.stx_atime);
    // Some file systems (overlays among them) answer a birth time of 0 for one they do not keep.
    const bool hasBirth =
        (st.stx_mask & STATX_BTIME) != 0 && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0);
    // Without a usable birth time, created_ stays 0 and Created() returns an empty Variant.
    created_ = hasBirth ? StampToFileTime(st.stx_btime) : 0;
    bound_ = true;
    // With readVersions_ set, version facts are computed while the path is bound rather than on
    // first request.
    if (readVersions_) Versions();
    return true;
}

bool CKORFileInfo::Create(const std::string& path) {
    return Fill(path);
}

bool CKORFileInfo::CreateFile(const std::string& path) {
    // The kind is asked first: opening a pipe for reading would wait for a writer.
    if (!Fill(path)) return false;
    // Accepts only regular files that can be opened for reading; the temporary FileSource closes
    // the file again at once.
    if ((attributes_ & fileattr::Archive) == 0 || !FileSource(path_).IsOpen()) {
        Clear();
        return false;
    }
    return true;
}

// ---- Walking a folder ----

bool CKORFileInfo::SearchFirst(const std::string& pattern) {
    SearchClose();
    std::string folder;
    std::string glob;
    if (kw::IsFolder(pattern)) {
        folder = WithoutTrailingSlash(pattern);
        glob = "*";
    } else {
        const std::size_t slash = pattern.rfind('/');
        folder = slash == std::string::npos ? "." : pattern.substr(0, slash);
        if (folder.empty()) folder = "/";
        glob = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
        if (glob == "*.*" || glob.empty()) glob = "*";
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        Clear();
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // With flags 0, a leading dot is not special, so "*" also matches hidden names.
        if (::fnmatch(glob.c_str(), name.c_str(), 0) == 0) searchNames_.push_back(name);
    }
    ::closedir(dir);
    // Sorting gives a stable byte order, whatever order readdir returned.
    std::sort(searchNames_.begin(), searchNames_.end());
    // The root is stored as empty, so that joining with "/" gives "/name" rather than "//name".
    searchFolder_ = folder == "/" ? std::string() : folder;
    searching_ = true;
    return SearchNext();
}

bool CKORFileInfo::SearchNext() {
    // An entry that went away meanwhile is passed over.
    while (searching_ && searchNext_ < searchNames_.size()) {
        // The index moves on before Fill, so an entry that fails is not tried again.
        if (Fill(searchFolder_ + "/" + searchNames_[searchNext_++])) return true;
    }
    // At the end the object is cleared, but the name list stays until SearchClose or the next
    // SearchFirst.
    Clear();
    return false;
}

void CKORFileInfo::SearchClose() {
    searching_ = false;
    searchFolder_.clear();
    searchNames_.clear();
    searchNext_ = 0;
}

bool CKORFileInfo::DirHasDir() const {
    if (!bound_ || (attributes_ & fileattr::Directory) == 0) return false;
    DIR* dir = ::opendir(path_.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // When d_type is unknown (some file systems) or the entry is a link, which may lead to a
        // folder, the full path is checked with kw::IsFolder.
        if (entry->d_type == DT_DIR || ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) &&
                                        kw::IsFolder(path_ + "/" + name))) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// ---- Directory entry ----

std::string CKORFileInfo::Name() const {
    return name_;
}

std::string CKORFileInfo::DosName() const {
    return name_;
}

std::string CKORFileInfo::DisplayName() const {
    return name_;
}

std::int32_t CKORFileInfo::Attributes() const {
    return attributes_;
}

std::int64_t CKORFileInfo::Length() const {
    return length_;
}

kw::Variant CKORFileInfo::Modified() const {
    return DateOf(modified_);
}

kw::Variant CKORFileInfo::Created() const {
    return DateOf(created_);
}

kw::Variant CKORFileInfo::Accessed() const {
    return DateOf(accessed_);
}

// ---- Desktop presentation ----

const CKORFileInfo::MimeFacts& CKORFileInfo::Mime() const {
    // Computed once per bound path; an unbound object or an invalid type caches empty strings,
    // which TypeName and IconKey then return.
    if (!mime_) {
        mime_.emplace();
        if (bound_) {
            const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path_));
            if (type.isValid()) {
                mime_->comment = type.comment().toStdString();
                mime_->iconName = type.iconName().toStdString();
                mime_->genericIconName = type.genericIconName().toStdString();
            }
        }
    }
    return *mime_;
}

std::string CKORFileInfo::TypeName() const {
    return Mime().comment;
}

std::string CKORFileInfo::IconKey() const {
    return Mime().iconName;
}

std::string CKORFileInfo::IconFileName() const {
    return path_;
}

kw::IconImage CKORFileInfo::TypeIcon(kw::IconSize size, bool open) const {
    if (!bound_) return {};
    // The icon theme's names for the type, most particular first; a folder's open icon is the
    // open folder, a file's open icon is its own.
    std::vector<std::string> names;
    if ((attributes_ & fileattr::Directory) != 0) {
        if (open) names.emplace_back("folder-open");
        names.insert(names.end(), {"folder", "inode-directory"});
    } else {
        // The MIME names may be empty; the generic names after them still give the theme something
        // to find.
        names = {Mime().iconName, Mime().genericIconName, "application-x-generic", "unknown"};
    }
    return kw::ThemeIcon(names, size);
}

kw::IconImage CKORFileInfo::SmallIcon() const {
    return TypeIcon(kw::IconSize::Small, false);
}

kw::IconImage CKORFileInfo::LargeIcon() const {
    return TypeIcon(kw::IconSize::Large, false);
}

kw::IconImage CKORFileInfo::ShellIcon() const {
    return TypeIcon(kw::IconSize::Shell, false);
}

kw::IconImage CKORFileInfo::Icon() const {
    return LargeIcon();
}

kw::IconImage CKORFileInfo::SmallIconOpen() const {
    return TypeIcon(kw::IconSize::Small, true);
}

kw::IconImage CKORFileInfo::LargeIconOpen() const {
    return TypeIcon(kw::IconSize::Large, true);
}

// ---- Executable type and version ----

const CKORFileInfo::VersionFacts& CKORFileInfo::Versions() const {
    if (versions_) return *versions_;
    versions_.emplace();
    VersionFacts& v = *versions_;
    // Only regular files are opened; any other entry gets empty facts, which are cached like any
    // others.
    if (!bound_ || (attributes_ & fileattr::Archive) == 0) return v;
    const FileSource file(path_);
    if (!file.IsOpen()) return v;

    // The executable type and the version resource are read independently, so a PE without a
    // resource keeps its type text and goes on to the ELF read.
    if (const std::uint32_t type = QueryExeType(file); type != 0) {
        v.typeText = ExeTypeText(type);
        v.magic = ExeMagic(type);
        v.exeVersion = ExeVersion(type);
    }
    // A version resource ends the search, and the ELF and package steps are skipped.
    if (const auto fixed = ReadVersionResource(file)) {
        v.file = fixed->file;
        v.product = fixed->product;
        v.fileText = VersionPartsText(fixed->file);
        v.productText = VersionPartsText(fixed->product);
        v.description = kor::VersionDescription(*fixed);
        v.origin = VersionSource::Resource;
        return v;
    }
    const auto elf = ReadElf(file);
    if (!elf) return v;
    v.typeText = ElfTypeText(*elf);
    v.magic = exemagic::ELF;
    // A damaged record leaves the version unknown, with no package or file-name fallback.
    if (elf->record == BuildRecord::Damaged) return v;
    if (elf->record == BuildRecord::Present) {
        v.fileText = elf->build.version;
        v.revision = elf->build.revision;
        v.origin = VersionSource::BuildRecord;
    } else if (const std::string owner = SystemPackages().OwnerOf(path_); !owner.empty()) {
        v.fileText = SystemPackages().VersionOfPackage(owner);
        v.package = PackageName(owner);
        v.origin = VersionSource::Package;
    }
    // The fallback also runs when the package gave no version, and then drops the package name so
    // that no package is reported without its version.
    if (v.fileText.empty()) {
        // The version the real file's name carries (libQt6Core.so.6 -> libQt6Core.so.6.4.2),
        // the name's own, the SONAME's.
        v.package.clear();
        v.origin = VersionSource::None;
        // The first name that yields a version wins: the resolved file's name, then the link's own
        // name, then the SONAME.
        for (const std::string& name : {BaseName(RealPath(path_)), name_, elf->soname}) {
            v.fileText = VersionOfLibraryName(name);
            if (!v.fileText.empty()) {
                v.origin = VersionSource::FileName;
                break;
            }
        }
    }
    v.productText = v.fileText;
    // The numeric parts come from the text, so "6.4.2" gives 6, 4, 2, 0 for both the file and the
    // product version.
    v.file = v.product = VersionPartsOf(v.fileText);
    return v;
}

std::string CKORFileInfo::ExeType(std::int32_t& magic, double& version) const {
    const VersionFacts& v = Versions();
    magic = v.magic;
    version = v.exeVersion;
    return v.typeText;
}

std::string CKORFileInfo::ExeType() const {
    return Versions().typeText;
}

std::array<std::uint16_t, 4> CKORFileInfo::FileVersions() const {
    return Versions().file;
}

std::array<std::uint16_t, 4> CKORFileInfo::ProdVersions() const {
    return Versions().product;
}

std::string CKORFileInfo::FileVersionStr() const {
    return Versions().fileText;
}

std::string CKORFileInfo::ProdVersionStr() const {
    return Versions().productText;
}

std::string CKORFileInfo::VersionDescription() const {
    return Versions().description;
}

CKORFileInfo::VersionSource CKORFileInfo::VersionOrigin() const {
    return Versions().origin;
}

std::string CKORFileInfo::BuildRevision() const {
    return Versions().revision;
}

std::string CKORFileInfo::VersionPackage() const {
    return Versions().package;
}

}  // namespace kor
