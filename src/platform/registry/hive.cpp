#include "platform/registry/hive.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/system/file_calls.h"
#include "platform/system/files.h"

namespace kw {

namespace {

// Closes a file descriptor on every way out.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

bool IsPermissionError(int e) {
    return e == EACCES || e == EPERM || e == EROFS;
}

RegStatus WriteStatus(int e) {
    return IsPermissionError(e) ? regerr::AccessDenied : regerr::CantWrite;
}

std::string Describe(std::string_view what, const std::filesystem::path& p, int e) {
    return fmt::format("cannot {} {}: {}", what, p.string(), std::strerror(e));
}

std::int64_t MtimeNs(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// A clock read from memory the kernel shares with the process (no system call), ticking every
// few milliseconds: enough to space out the looks at the file.
std::int64_t CoarseNowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

constexpr std::size_t kCounterBytes = sizeof(std::uint64_t);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the change counter is shared between processes");

std::int64_t NowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// How long a writer waits for another writer's lock; a test may shorten it.
std::atomic<std::int64_t> gLockWaitMs{kHiveLockWaitMs};

}  // namespace

void SetHiveLockWaitForTesting(std::optional<std::int64_t> milliseconds) {
    gLockWaitMs.store(milliseconds.value_or(kHiveLockWaitMs));
}

RegStatus Hive::LockWithin(int fd, const std::string& lockPath, std::string& message) const {
    // Polled rather than blocked on, so that the wait has an end: a writer that keeps the lock
    // (a stopped program, a file system that hangs) makes this change fail with a message that
    // names the hive, instead of stopping this program with it.
    const std::int64_t limitMs = gLockWaitMs.load();
    const auto start = std::chrono::steady_clock::now();
    std::int64_t pauseUs = 200;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return regerr::Success;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            message = Describe("lock", lockPath, errno);
            return regerr::CantWrite;
        }
        const std::int64_t waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count();
        if (waitedMs >= limitMs) {
            message = fmt::format(
                "registry hive {} is locked by another program: waited {:.1f} s for it, the "
                "change was not written (the lock is {})",
                file_.string(), static_cast<double>(waitedMs) / 1000, lockPath);
            return regerr::Timeout;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::min<std::int64_t>(pauseUs, (limitMs - waitedMs) * 1000)));
        pauseUs = std::min<std::int64_t>(pauseUs * 2, 20'000);
    }
}

Hive::Hive(std::filesystem::path file, RegRoot root, unsigned mode)
    : file_(std::move(file)), root_(root), mode_(mode), tree_(std::make_shared<RegNode>()) {}

Hive::~Hive() {
    if (auto* counter = counter_.load()) ::munmap(counter, kCounterBytes);
    for (void* p : retired_) ::munmap(p, kCounterBytes);
}

bool Hive::fresh() const noexcept {
    const std::atomic<std::uint64_t>* counter = counter_.load(std::memory_order_acquire);
    return counter != nullptr &&
           counter->load(std::memory_order_acquire) ==
               seenCounter_.load(std::memory_order_relaxed) &&
           CoarseNowNs() < statDueNs_.load(std::memory_order_relaxed);
}

RegStatus Hive::lookupSlow(RegNodeCache& cache, const std::vector<std::string>& folded,
                           std::string& message) {
    std::lock_guard<std::mutex> guard(mutex_);
    const RegStatus s = refresh(message);
    if (s != regerr::Success) {
        cache = RegNodeCache{};
        return s;
    }
    if (cache.tree != tree_) {
        cache.tree = tree_;
        const RegNode* node = tree_.get();
        for (const auto& f : folded) {
            node = node->child(f);
            if (!node) break;
        }
        cache.node = node;
    }
    cache.version = version_.load(std::memory_order_relaxed);
    return regerr::Success;
}

void Hive::mapCounter() {
    if (counter_.load() != nullptr) return;
    // An open of its own: a mapping holds on to the open file it was made from, and with it any
    // flock taken through it, so the descriptor the writers lock must not be the one mapped.
    const std::string lockPath = file_.string() + ".lock";
    bool writable = true;
    Fd own(::open(lockPath.c_str(), O_RDWR | O_CLOEXEC));
    if (own.get() < 0 && (errno == EACCES || errno == EROFS)) {
        writable = false;  // the machine hive for an ordinary user: read the counter only
        own = Fd(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC));
    }
    const int fd = own.get();
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    if (static_cast<std::size_t>(st.st_size) < kCounterBytes) {
        // A lock file from before the counter: writers give it its 8 bytes (zero).
        if (!writable || ::ftruncate(fd, kCounterBytes) != 0) return;
    }
    void* p = ::mmap(nullptr, kCounterBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                     MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return;
    counterWritable_ = writable;
    counter_.store(static_cast<std::atomic<std::uint64_t>*>(p), std::memory_order_release);
}

void Hive::bumpCounter(bool saved) {
    if (counter_.load() != nullptr && !counterWritable_) {
        // Mapped for reading only when the lock file was not writable; this writer may write it.
        retired_.push_back(counter_.exchange(nullptr));
    }
    mapCounter();
    auto* counter = counter_.load();
    if (counter == nullptr || !counterWritable_) return;
    const std::uint64_t next = counter->fetch_add(1, std::memory_order_acq_rel) + 1;
    if (saved) seenCounter_.store(next, std::memory_order_relaxed);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

RegStatus Hive::refresh(std::string& message) {
    if (loaded_ && fresh()) {
        if (loadStatus_ != regerr::Success) message = loadMessage_;
        return loadStatus_;
    }
    mapCounter();
    // The counter is read before the file is looked at: a save that ends after the look bumps it
    // past this value, so the next read looks again.
    const auto* mapped = counter_.load(std::memory_order_acquire);
    const std::uint64_t counter = mapped != nullptr ? mapped->load(std::memory_order_acquire) : 0;
    const std::int64_t lookedAt = CoarseNowNs();
    struct stat st {};
    Identity id;
    if (::stat(file_.c_str(), &st) == 0) {
        id = Identity{true, st.st_dev, st.st_ino, st.st_size, MtimeNs(st)};
    } else if (errno != ENOENT && errno != ENOTDIR) {
        const int e = errno;
        message = Describe("read", file_, e);
        return IsPermissionError(e) ? regerr::AccessDenied : regerr::CantRead;
    }
    RegStatus status;
    if (loaded_ && id == identity_) {
        if (loadStatus_ != regerr::Success) message = loadMessage_;
        status = loadStatus_;
    } else {
        status = load(message);
    }
    if (status == loadStatus_ && loaded_) {
        seenCounter_.store(counter, std::memory_order_relaxed);
        statDueNs_.store(lookedAt + std::int64_t{kStatIntervalMs} * 1'000'000,
                         std::memory_order_relaxed);
    }
    return status;
}

RegStatus Hive::readFile(std::string& raw, Identity& id, std::string& message) const {
    raw.clear();
    id = Identity{};
    Fd fd(FileCalls().Open(file_.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (fd.get() < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) return regerr::Success;  // a missing hive is empty
        message = Describe("read", file_, e);
        return IsPermissionError(e) ? regerr::AccessDenied : regerr::CantRead;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !ReadAllFd(fd.get(), raw)) {
        message = Describe("read", file_, errno);
        return regerr::CantRead;
    }
    id = Identity{true, st.st_dev, st.st_ino, st.st_size, MtimeNs(st)};
    return regerr::Success;
}

RegStatus Hive::load(std::string& message) {
    std::string raw;
    Identity id;
    if (const RegStatus s = readFile(raw, id, message); s != regerr::Success) return s;
    parse(raw);
    identity_ = id;
    loaded_ = true;
    if (loadStatus_ != regerr::Success) message = loadMessage_;
    return loadStatus_;
}

void Hive::parse(const std::string& raw) {
    ++loads_;
    version_.fetch_add(1, std::memory_order_release);
    raw_ = raw;
    auto tree = std::make_shared<RegNode>();
    std::string text;
    std::vector<RegTextOp> ops;
    RegTextError error;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    if (DecodeRegFile(bytes, text, error) && ParseRegText(text, ops, error) &&
        ApplyRegOps(*tree, root_, ops, error)) {
        tree_ = std::move(tree);
        loadStatus_ = regerr::Success;
        loadMessage_.clear();
        return;
    }
    tree_ = std::make_shared<RegNode>();
    loadStatus_ = regerr::RegistryCorrupt;
    loadMessage_ = error.line > 0
                       ? fmt::format("registry hive {}, line {}: {}", file_.string(), error.line,
                                     error.message)
                       : fmt::format("registry hive {}: {}", file_.string(), error.message);
    std::fprintf(stderr, "keelwise: %s\n", loadMessage_.c_str());
}

bool Hive::writable() const {
    std::filesystem::path p = file_.parent_path();
    std::error_code ec;
    while (!p.empty() && !std::filesystem::exists(p, ec)) {
        const auto parent = p.parent_path();
        if (parent == p) break;
        p = parent;
    }
    if (p.empty()) p = ".";
    return ::access(p.c_str(), W_OK) == 0;
}

RegStatus Hive::modify(const Change& change, std::string& message) {
    std::lock_guard<std::mutex> guard(mutex_);
    const std::filesystem::path dir = file_.parent_path().empty() ? "." : file_.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        message = Describe("create the folder", dir, ec.value());
        return WriteStatus(ec.value());
    }
    const std::string lockPath = file_.string() + ".lock";
    Fd lock(FileCalls().Open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode_));
    if (lock.get() < 0) {
        message = Describe("open the lock file", lockPath, errno);
        return WriteStatus(errno);
    }
    if (const RegStatus s = LockWithin(lock.get(), lockPath, message); s != regerr::Success) {
        return s;
    }

    // Whoever holds the lock is the only writer, so temporary files left now belong to a writer
    // that died before its rename.
    const std::string tmpPrefix = file_.filename().string() + ".tmp-";
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().rfind(tmpPrefix, 0) == 0) {
            FileCalls().Unlink(entry.path().c_str());
        }
    }

    // The file as it is now: another process may have changed it since it was parsed here. The
    // bytes are compared rather than the identity, so no change can slip past unseen.
    {
        std::string raw;
        Identity id;
        if (const RegStatus r = readFile(raw, id, message); r != regerr::Success) return r;
        if (!loaded_ || raw != raw_ || id.exists != identity_.exists) parse(raw);
        identity_ = id;
        loaded_ = true;
    }
    const bool corrupt = loadStatus_ == regerr::RegistryCorrupt;

    RegNode work = *tree_;
    bool changed = false;
    const RegStatus s = change(work, changed);
    if (s != regerr::Success || !changed) return s;

    // Every way out from here may have changed the file: other processes learn of it from the
    // counter, bumped while the lock is still held.
    struct Bump {
        Hive& hive;
        bool saved = false;
        ~Bump() { hive.bumpCounter(saved); }
    } bump{*this};

    if (corrupt) {
        // Keep the unreadable hive for the user to repair or import by hand.
        std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        std::string aside = fmt::format("{}.corrupt-{}", file_.string(), stamp);
        for (int n = 2; std::filesystem::exists(aside, ec); ++n) {
            aside = fmt::format("{}.corrupt-{}-{}", file_.string(), stamp, n);
        }
        if (FileCalls().Rename(file_.c_str(), aside.c_str()) != 0) {
            message = Describe("keep aside the damaged hive", file_, errno);
            return WriteStatus(errno);
        }
        std::fprintf(stderr, "keelwise: damaged registry hive kept as %s; writing a new one\n",
                     aside.c_str());
    }
    const RegStatus written = writeLocked(std::move(work), message);
    bump.saved = written == regerr::Success;
    return written;
}

RegStatus Hive::writeLocked(RegNode tree, std::string& message) {
    std::string text = SerializeHive(tree, root_);
    if (text.size() > kMaxRegTextBytes) {
        message = fmt::format(
            "registry hive {} would grow larger than {} MiB; the change was not "
            "written",
            file_.string(), kMaxRegTextBytes >> 20);
        return regerr::CantWrite;
    }
    std::string tmpl = file_.string() + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    Fd fd(FileCalls().MakeTemporary(name.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        message = Describe("create a file in", file_.parent_path(), errno);
        return WriteStatus(errno);
    }
    const std::string tmp(name.data());
    auto failWith = [&](std::string_view what) {
        const int e = errno;
        message = Describe(what, tmp, e);
        FileCalls().Unlink(tmp.c_str());
        return WriteStatus(e);
    };
    if (::fchmod(fd.get(), mode_) != 0) return failWith("set the permissions of");
    if (!WriteAllFd(fd.get(), text)) return failWith("write");
    // A modification time later than the previous version's, even within one clock tick, so that
    // readers comparing identities always notice the new file.
    const std::int64_t mtime = std::max(NowNs(), identity_.mtimeNs + 1);
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(mtime / 1'000'000'000), static_cast<long>(mtime % 1'000'000'000)}};
    if (::futimens(fd.get(), times) != 0) return failWith("set the time of");
    if (FileCalls().Fsync(fd.get()) != 0) return failWith("flush");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failWith("examine");
    if (::close(fd.release()) != 0) return failWith("close");
    if (FileCalls().Rename(tmp.c_str(), file_.c_str()) != 0)
        return failWith("replace the hive with");
    // The rename is done: the new hive is in place whatever the folder's flush says.
    Fd dirFd(FileCalls().Open(file_.parent_path().empty() ? "." : file_.parent_path().c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (dirFd.get() >= 0) FileCalls().Fsync(dirFd.get());

    tree_ = std::make_shared<const RegNode>(std::move(tree));
    version_.fetch_add(1, std::memory_order_release);
    raw_ = std::move(text);
    identity_ = Identity{true, st.st_dev, st.st_ino, st.st_size, MtimeNs(st)};
    loadStatus_ = regerr::Success;
    loadMessage_.clear();
    loaded_ = true;
    return regerr::Success;
}

std::shared_ptr<Hive> HiveFor(const std::filesystem::path& file, RegRoot root, unsigned mode) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<Hive>> hives;
    const std::filesystem::path normal = std::filesystem::absolute(file).lexically_normal();
    std::lock_guard<std::mutex> guard(mutex);
    auto& slot = hives[normal.string()];
    if (auto existing = slot.lock()) return existing;
    if (mode == 0) mode = root == HKEY_CURRENT_USER ? 0600u : 0644u;
    auto hive = std::make_shared<Hive>(normal, root, mode);
    slot = hive;
    return hive;
}

}  // namespace kw
