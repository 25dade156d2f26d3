// The installed package that owns a file, and that package's version, read directly from the
// package manager's database (the "status" file and the "info/<package>.list" file lists under
// /var/lib/dpkg), without running any program.
//
// Promises:
//  - The file lists are read once, on the first question, and kept for the life of the object;
//    the status file likewise. A database that is missing or unreadable answers every question
//    with an empty text; nothing raises.
//  - A path is matched first as the real file it resolves to (a library's link name such as
//    libsqlite3.so.0 may be listed by another package than the file it leads to), then as given;
//    each also under the other name that a merged /usr gives it (/lib/x <-> /usr/lib/x, the same
//    for /bin, /sbin, /lib32, /lib64, /libx32), since the lists record whichever name the package
//    shipped.
//  - Only packages whose status says "installed" give a version.
//  - ParseDpkgStatus reads any text without fault (it is fuzzed): malformed paragraphs are skipped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kor {

// "package" or "package:arch" -> version, for every installed package of a status text.
std::map<std::string, std::string> ParseDpkgStatus(std::string_view text);

class PackageDatabase {
  public:
    // The folder of the package manager's database.
    explicit PackageDatabase(std::string adminDir = "/var/lib/dpkg");

    // The package that owns the file ("libc6:amd64"); empty when none does.
    std::string OwnerOf(const std::string& path);
    // The version of the installed package that owns the file; empty when none does.
    std::string VersionOf(const std::string& path);
    // The version of an installed package ("libc6:amd64" or "libc6"); empty when not installed.
    std::string VersionOfPackage(const std::string& package);

  private:
    void Load();
    std::string Lookup(const std::string& path) const;

    std::string adminDir_;
    bool loaded_ = false;
    std::vector<std::string> packages_;                      // the list names ("libc6:amd64")
    std::unordered_map<std::string, std::uint32_t> owners_;  // path -> index into packages_
    std::map<std::string, std::string> versions_;            // package[:arch] -> version
};

// A package's name without its architecture ("libc6:amd64" -> "libc6").
std::string PackageName(const std::string& package);

// The process's package database at its usual place.
PackageDatabase& SystemPackages();

}  // namespace kor
