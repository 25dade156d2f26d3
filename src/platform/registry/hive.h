// Hive: one hive file on disk and its parsed key tree, shared by every open key of that hive in the
// process. Internal to the registry library.
//
// Promises:
//  - read() and lookup() see the tree as the file holds it now, without a system call while the
//    hive is unchanged. Every writer of this library bumps a change counter kept in the lock file
//    beside the hive (shared memory: the first 8 bytes of <hive>.lock, mapped by every process)
//    before its save returns, under the lock it already holds; a read compares that counter with
//    the one it last saw, so a save by another process is seen by the next read. Edits by other
//    tools (an editor, a copied file) do not touch the counter: the file is looked at (stat) at
//    most every kStatIntervalMs milliseconds for them, and on every read while no lock file can be
//    mapped (a hive no writer of this library has saved yet). The file is parsed again only when
//    its identity (inode, size, modification time in nanoseconds) changed. Writers give every new
//    file a modification time later than the one before it, so two versions never look alike
//    even within one clock tick.
//  - modify() takes the advisory lock beside the hive (flock on <hive>.lock), waiting at most
//    kHiveLockWaitMs for another writer to let it go (then Timeout, with a message naming the
//    hive and its lock file, and nothing written), compares the file
//    with what was parsed last and parses it again if it differs, lets the callback change a copy
//    of the tree, and, when it reports a change, writes the whole hive to a temporary file, fsyncs
//    it, renames it over the hive and fsyncs the folder. Readers see the old or the new hive, never
//    a torn one; a writer killed at any point leaves the last complete hive.
//  - A file that cannot be parsed gives RegistryCorrupt with "<file>, line N: <what>" (also printed
//    once on stderr). It is never overwritten: before a changed hive is written it is renamed to
//    <hive>.corrupt-<local time>.
//  - A missing file is an empty hive; its folder is created on the first write. Failures to create,
//    lock or write for lack of permission give AccessDenied.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/reg_text.h"
#include "platform/registry/reg_value.h"
#include "platform/registry/registry.h"

namespace kw {

inline constexpr int kStatIntervalMs = 3;
// How long a writer waits for the lock of a hive that another writer holds.
inline constexpr std::int64_t kHiveLockWaitMs = 30'000;

// Tests only: another wait for the lock (nullopt: kHiveLockWaitMs again).
void SetHiveLockWaitForTesting(std::optional<std::int64_t> milliseconds);

class Hive {
  public:
    // mode: permission bits of the hive file (the user's hive 0600, the machine's 0644).
    Hive(std::filesystem::path file, RegRoot root, unsigned mode);

    const std::filesystem::path& file() const { return file_; }
    RegRoot root() const { return root_; }

    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;
    ~Hive();

    template <class F>
    RegStatus read(F&& f, std::string& message) {
        std::lock_guard<std::mutex> guard(mutex_);
        const RegStatus s = refresh(message);
        if (s != regerr::Success) return s;
        return f(static_cast<const RegNode&>(*tree_));
    }

    // As read(), but the file is always looked at first. Creating a key reads before it decides
    // whether to write: a hive removed or replaced by another tool just before must not be
    // answered from the tree of the file that was there, or the write that follows finds its
    // key gone.
    template <class F>
    RegStatus readCurrent(F&& f, std::string& message) {
        // A look that another thread makes after this line is just as current.
        statDueNs_.store(0, std::memory_order_relaxed);
        return read(std::forward<F>(f), message);
    }

    // The key at the folded path through a handle's cache: while the hive is unchanged this costs
    // two comparisons, no lock, no system call and no search. cache.node is null when the key is
    // not there.
    RegStatus lookup(RegNodeCache& cache, const std::vector<std::string>& folded,
                     std::string& message) {
        if (cache.version != 0 && cache.version == version_.load(std::memory_order_acquire) &&
            fresh()) {
            return regerr::Success;
        }
        return lookupSlow(cache, folded, message);
    }

    // change(tree, changed) edits the tree and sets `changed` when it wants the hive written.
    using Change = std::function<RegStatus(RegNode&, bool&)>;
    RegStatus modify(const Change& change, std::string& message);

    // Whether this process may create or replace the hive file (its folder, or the nearest existing
    // folder above it, is writable).
    bool writable() const;

    // How many times the file has been parsed (the cache's effect is visible here).
    std::uint64_t loads() const { return loads_.load(); }

  private:
    struct Identity {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        std::int64_t mtimeNs = 0;
        bool operator==(const Identity&) const = default;
    };

    // True while the tree needs no look at the file: the change counter is the one last seen and
    // the file was looked at less than kStatIntervalMs ago.
    bool fresh() const noexcept;
    RegStatus lookupSlow(RegNodeCache& cache, const std::vector<std::string>& folded,
                         std::string& message);
    RegStatus refresh(std::string& message);
    // Maps the counter in the lock file when it is there (giving it its 8 bytes when it is
    // shorter and writable); the caller holds mutex_.
    void mapCounter();
    // Under the file lock, after a save (saved: the file now holds tree_): the next counter value,
    // seen by every process.
    void bumpCounter(bool saved);
    RegStatus load(std::string& message);
    // Reads the whole file and its identity; a missing file gives empty bytes and an identity that
    // does not exist.
    RegStatus readFile(std::string& raw, Identity& id, std::string& message) const;
    // Parses raw file bytes into tree_, setting loadStatus_ and loadMessage_ and a new version_.
    void parse(const std::string& raw);
    RegStatus writeLocked(RegNode tree, std::string& message);
    // Takes the lock of the open lock file within the lock wait.
    RegStatus LockWithin(int fd, const std::string& lockPath, std::string& message) const;

    std::filesystem::path file_;
    RegRoot root_;
    unsigned mode_;
    std::mutex mutex_;
    std::shared_ptr<const RegNode> tree_;
    std::atomic<std::uint64_t> version_{1};  // of tree_ (and its status) in this process
    // The mapped change counter, or null. Read without the mutex by fresh(); a mapping is never
    // unmapped while the hive lives (a read-only one replaced by a writable one is kept in
    // retired_), so a reader never touches freed memory.
    std::atomic<std::atomic<std::uint64_t>*> counter_{nullptr};
    bool counterWritable_ = false;
    std::vector<void*> retired_;
    std::atomic<std::uint64_t> seenCounter_{0};
    std::atomic<std::int64_t> statDueNs_{0};  // coarse monotonic time of the next look
    std::string raw_;                         // bytes of the file tree_ came from
    Identity identity_;                       // identity of that file
    bool loaded_ = false;
    RegStatus loadStatus_ = regerr::Success;
    std::string loadMessage_;
    std::atomic<std::uint64_t> loads_{0};
};

// The one Hive object of this process for a file (created on first use). Mode 0 gives the hive
// file the permissions of its root (the user's hive 0600, the machine's 0644).
std::shared_ptr<Hive> HiveFor(const std::filesystem::path& file, RegRoot root, unsigned mode = 0);

// Ends a registry call: sets the calling thread's RegLastErrorMessage() (the detail, or the
// status's own text) and returns the status.
RegStatus RegFinish(RegStatus status, std::string detail = {});

}  // namespace kw
