// CKORFileInfo: one file or folder described for the product's support screens: its directory entry
// (name, attributes, size, times), its desktop presentation (display name, type name, icon name)
// and, for executables and libraries, its executable type and version. It can also walk a folder.
//
// How the facts are found on this system:
//  - The directory entry comes from statx, following symbolic links (a link describes the file it
//    leads to, with the reparse-point attribute added). Birth time is taken where the file system
//    keeps one (a birth time of 0 counts as none); times are turned into local dates with
//    KOR_FILETIMEToDate. The short name is the name itself.
//  - Attributes keep the original platform's numbers: read-only (the owner may not write),
//    hidden (a name starting with "."), system (neither file nor folder: devices, pipes,
//    sockets), directory, archive (every regular file), normal (none of these), reparse point
//    (a symbolic link), compressed and encrypted (as the file system reports them).
//  - Type names and icon names follow the desktop's shared MIME database; the icons are drawn
//    from the desktop's icon theme (platform/winui/theme_icon.h) for the file's type: small,
//    large and shell-sized, and the open variants (an open folder; a file's open icon is its
//    icon).
//  - Versions, the first that the file has: the version the file carries itself (the version
//    resource of a PE or NE file; the product's version record in an ELF file of this product);
//    else the version of the installed package that owns the file (its real file, under either
//    name of a merged /usr); else the version its real file name, its name or its SONAME carries.
//    A file whose version record is damaged has no version at all: it is the product's, and
//    another source would name a version it does not have.
//
// Promises:
//  - A path that does not exist leaves the object unbound; every property of an unbound object is
//    empty (empty text, 0, an Empty date), never an error. Nothing here raises.
//  - A folder path ending in "/" describes the folder itself.
//  - Version facts are read once per binding: at once when the object was made to read versions,
//    else on the first question.
//  - SearchFirst/SearchNext walk a folder's entries in name order, skipping "." and "..";
//    SearchClose (or the next SearchFirst, or the destructor) ends the walk.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/winui/theme_icon.h"

namespace kor {

// File attribute numbers.
namespace fileattr {
inline constexpr std::int32_t ReadOnly = 0x1;
inline constexpr std::int32_t Hidden = 0x2;
inline constexpr std::int32_t System = 0x4;
inline constexpr std::int32_t Directory = 0x10;
inline constexpr std::int32_t Archive = 0x20;
inline constexpr std::int32_t Normal = 0x80;
inline constexpr std::int32_t ReparsePoint = 0x400;
inline constexpr std::int32_t Compressed = 0x800;
inline constexpr std::int32_t Encrypted = 0x4000;
}  // namespace fileattr

// A file time: 100 ns steps since 1601-01-01 universal time, from seconds and nanoseconds since
// 1970-01-01.
std::int64_t FileTimeOf(std::int64_t unixSeconds, std::uint32_t nanoseconds);

class CKORFileInfo {
  public:
    explicit CKORFileInfo(bool readVersions = false);
    ~CKORFileInfo();
    CKORFileInfo(const CKORFileInfo&) = delete;
    CKORFileInfo& operator=(const CKORFileInfo&) = delete;

    // Binds the object to a path; false (and unbound) when nothing exists there.
    bool Create(const std::string& path);
    // Binds the object to a file, as the file is found when it is opened: the path must lead
    // (through any links) to a file that can be opened for reading, not a folder or a device;
    // false (and unbound) otherwise.
    bool CreateFile(const std::string& path);
    bool Bound() const { return bound_; }
    // The bound path (without a trailing "/").
    const std::string& Path() const { return path_; }

    // Starts walking a folder: `pattern` is a folder (every entry) or a folder and a name pattern
    // with "*" and "?" ("/usr/lib/*.so", "*.*" matches every name). Binds the object to the first
    // entry; false when there is none.
    bool SearchFirst(const std::string& pattern);
    // Binds the object to the next entry; false at the end.
    bool SearchNext();
    void SearchClose();
    // Whether the bound folder holds a subfolder.
    bool DirHasDir() const;

    std::string Name() const;
    std::string DosName() const;
    std::string DisplayName() const;
    std::string TypeName() const;
    std::int32_t Attributes() const;
    std::int64_t Length() const;
    // Local dates; Empty when the object is unbound or the file system keeps no such time.
    kw::Variant Modified() const;
    kw::Variant Created() const;
    kw::Variant Accessed() const;
    // The raw file times (0 when unknown).
    std::int64_t ModifiedFileTime() const { return modified_; }
    std::int64_t CreatedFileTime() const { return created_; }
    std::int64_t AccessedFileTime() const { return accessed_; }

    // The desktop icon's name (for the icon theme), and the file the icon is drawn for.
    std::string IconKey() const;
    std::string IconFileName() const;
    // The icons of the file's type in the desktop's icon theme; empty when unbound or when the
    // theme has none. Icon is the large one, as the desktop hands out by default.
    kw::IconImage SmallIcon() const;
    kw::IconImage LargeIcon() const;
    kw::IconImage ShellIcon() const;
    kw::IconImage Icon() const;
    kw::IconImage SmallIconOpen() const;
    kw::IconImage LargeIconOpen() const;

    // The executable type's text, with its magic and version (major + minor / 100).
    std::string ExeType(std::int32_t& magic, double& version) const;
    std::string ExeType() const;

    std::array<std::uint16_t, 4> FileVersions() const;
    std::array<std::uint16_t, 4> ProdVersions() const;
    std::string FileVersionStr() const;
    std::string ProdVersionStr() const;
    // The flags, operating system and file type words of a version resource ("PreRel NT-Win32
    // DLL"); empty without one.
    std::string VersionDescription() const;

    // Where the version came from (see the order above).
    enum class VersionSource { None, Resource, BuildRecord, Package, FileName };
    VersionSource VersionOrigin() const;
    // The source revision of the product's version record ("2932c6d"); empty without one.
    std::string BuildRevision() const;
    // The package whose version the file has, without its architecture ("libsqlite3-0"); empty
    // unless the version came from a package.
    std::string VersionPackage() const;

  private:
    struct VersionFacts {
        std::string typeText;
        std::int32_t magic = 0;
        double exeVersion = 0;
        std::array<std::uint16_t, 4> file{};
        std::array<std::uint16_t, 4> product{};
        std::string fileText;
        std::string productText;
        std::string description;
        VersionSource origin = VersionSource::None;
        std::string revision;
        std::string package;
    };
    void Clear();
    bool Fill(const std::string& path);
    kw::IconImage TypeIcon(kw::IconSize size, bool open) const;
    const VersionFacts& Versions() const;
    struct MimeFacts {
        std::string comment;
        std::string iconName;
        std::string genericIconName;
    };
    const MimeFacts& Mime() const;

    bool readVersions_;
    bool bound_ = false;
    std::string path_;
    std::string name_;
    std::int32_t attributes_ = 0;
    std::int64_t length_ = 0;
    std::int64_t modified_ = 0;
    std::int64_t created_ = 0;
    std::int64_t accessed_ = 0;
    mutable std::optional<VersionFacts> versions_;
    mutable std::optional<MimeFacts> mime_;

    // The walk of a folder.
    std::string searchFolder_;
    std::vector<std::string> searchNames_;
    std::size_t searchNext_ = 0;
    bool searching_ = false;
};

}  // namespace kor
