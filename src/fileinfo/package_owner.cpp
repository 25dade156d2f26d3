/*
 * Builds two lookups from the package manager's folder and answers questions from them. The status
 * text becomes a map of installed versions, and the `.list` files become an index from path to
 * package. Load fills both once per PackageDatabase, on the first OwnerOf or VersionOfPackage
 * call. OwnerOf tries the resolved real path and then the given path, each as written and under
 * its merged-/usr alias. VersionOf feeds that owner to VersionOfPackage, which falls back from
 * "pkg:arch" to the bare name.
 */
#include "fileinfo/package_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <utility>

#include "platform/system/files.h"

namespace kor {

namespace {

// Trailing '\r' is also cut, so status lines ending in CRLF still compare equal; a leading '\r'
// stays.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    // The descriptor is closed whether or not ReadAllFd succeeds; a failed open reports false with
    // `out` untouched.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = kw::ReadAllFd(fd, out);
    ::close(fd);
    return ok;
}

// Calls line(text) for each line of a text.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& line) {
    while (!text.empty()) {
        // "a\nb\n" yields "a" and "b" with no empty last line, while "a\n\nb" yields an empty
        // middle line.
        const std::size_t end = text.find('\n');
        line(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// The other name a merged /usr gives a path ("/lib/x" <-> "/usr/lib/x"); empty when none.
std::string MergedUsrAlias(const std::string& path) {
    static constexpr std::array<std::string_view, 6> kRoots = {"/lib/",   "/bin/",   "/sbin/",
                                                               "/lib32/", "/lib64/", "/libx32/"};
    constexpr std::string_view kUsr = "/usr";
    // "/usr/lib/x" leaves "/lib/x", which matches a root and is returned; "/usr/share/x" matches
    // none and gives empty.
    if (path.starts_with(kUsr)) {
        const std::string_view rest = std::string_view(path).substr(kUsr.size());
        for (std::string_view root : kRoots) {
            if (rest.starts_with(root)) return std::string(rest);
        }
        return {};
    }
    // "/lib64/ld.so" becomes "/usr/lib64/ld.so"; "/etc/x" has no alias.
    for (std::string_view root : kRoots) {
        if (path.starts_with(root)) return std::string(kUsr) + path;
    }
    return {};
}

}  // namespace

std::map<std::string, std::string> ParseDpkgStatus(std::string_view text) {
    std::map<std::string, std::string> versions;
    std::string package;
    std::string architecture;
    std::string version;
    bool installed = false;
    // A paragraph counts only with a package, a version and an installed status. The "pkg:arch"
    // key takes a later duplicate's version, while emplace keeps the first bare entry. The reset
    // stops one paragraph's fields leaking into the next.
    const auto finish = [&] {
        if (!package.empty() && !version.empty() && installed) {
            if (!architecture.empty()) versions[package + ":" + architecture] = version;
            versions.emplace(package, version);  // the first architecture answers the bare name
        }
        package.clear();
        architecture.clear();
        version.clear();
        installed = false;
    };
    ForEachLine(text, [&](std::string_view line) {
        // A line of only blanks also ends a paragraph.
        if (Trim(line).empty()) {
            finish();
            return;
        }
        if (line.front() == ' ' || line.front() == '\t') return;  // continuation of a field
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view field = line.substr(0, colon);
        const std::string_view value = Trim(line.substr(colon + 1));
        if (field == "Package") package = value;
        if (field == "Architecture") architecture = value;
        if (field == "Version") version = value;
        // "install ok installed" gives true; "deinstall ok config-files" gives false.
        if (field == "Status") installed = value.ends_with(" installed");
    });
    // Closes a last paragraph that has no blank line after it.
    finish();
    return versions;
}

PackageDatabase::PackageDatabase(std::string adminDir) : adminDir_(std::move(adminDir)) {}

void PackageDatabase::Load() {
    if (loaded_) return;
    // Set before reading, so a missing or unreadable database is not retried and leaves the maps
    // empty.
    loaded_ = true;
    std::string status;
    if (ReadWholeFile(adminDir_ + "/status", status)) versions_ = ParseDpkgStatus(status);

    const std::string info = adminDir_ + "/info";
    DIR* dir = ::opendir(info.c_str());
    if (dir == nullptr) return;
    constexpr std::string_view kListSuffix = ".list";
    std::string list;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // A name of just ".list" is skipped; "libc6:amd64.list" yields the package "libc6:amd64",
        // at the index taken before the push.
        if (name.size() <= kListSuffix.size() || !name.ends_with(kListSuffix)) continue;
        list.clear();
        if (!ReadWholeFile(info + "/" + std::string(name), list)) continue;
        const auto index = static_cast<std::uint32_t>(packages_.size());
        packages_.emplace_back(name.substr(0, name.size() - kListSuffix.size()));
        ForEachLine(list, [&](std::string_view line) {
            line = Trim(line);
            // Root entries get no owner. emplace keeps the first package to list a path, which
            // follows readdir's order.
            if (!line.empty() && line != "/." && line != "/") owners_.emplace(line, index);
        });
    }
    ::closedir(dir);
}

std::string PackageDatabase::Lookup(const std::string& path) const {
    const auto it = owners_.find(path);
    if (it != owners_.end()) return packages_[it->second];
    const std::string alias = MergedUsrAlias(path);
    if (alias.empty()) return {};
    const auto other = owners_.find(alias);
    return other == owners_.end() ? std::string() : packages_[other->second];
}

std::string PackageDatabase::OwnerOf(const std::string& path) {
    Load();
    if (path.empty()) return {};
    // When realpath fails (for example, a missing file), only the given path is tried.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        const std::string resolved(real);
        std::free(real);
        if (std::string owner = Lookup(resolved); !owner.empty()) return owner;
    }
    return Lookup(path);
}

std::string PackageDatabase::VersionOf(const std::string& path) {
    return VersionOfPackage(OwnerOf(path));
}

std::string PackageDatabase::VersionOfPackage(const std::string& owner) {
    Load();
    if (owner.empty()) return {};
    if (const auto it = versions_.find(owner); it != versions_.end()) return it->second;
    // For "libc6:amd64" not in the map, "libc6" is tried; it holds the first architecture parsed.
    const std::size_t colon = owner.find(':');
    if (colon == std::string::npos) return {};
    const auto bare = versions_.find(owner.substr(0, colon));
    return bare == versions_.end() ? std::string() : bare->second;
}

std::string PackageName(const std::string& package) {
    // Without a colon, find gives npos and the whole name is returned.
    return package.substr(0, package.find(':'));
}

PackageDatabase& SystemPackages() {
    // One database per process, built on first call; its files are read only on the first
    // question.
    static PackageDatabase database;
    return database;
}

}  // namespace kor
