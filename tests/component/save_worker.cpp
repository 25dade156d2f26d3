// A host of the options component that saves one prepared set of edits, for the tests that stop a
// save in the middle (save_kill_test.cpp): it reads the options from the product database and the
// hives of a folder, edits them, tells its parent it is about to save ("ready" on standard
// output), saves them, and prints how many file calls the save made ("calls N").
//
//   save_worker FOLDER [KILL_AT]
//
// With KILL_AT, the process kills itself with SIGKILL just before the save's file call number
// KILL_AT, counted over the calls that change files: the registry store's calls (open, temporary
// file, write, fsync, rename, unlink; through its file-call seam) and the SQLite database's
// (write, truncate, sync, delete; through a VFS that forwards to SQLite's own, as SQLite's crash
// tests do). The folder holds product.db, registry/ (KEELWISE_REGISTRY_DIR, set by the parent) and
// xdg/ (XDG_CONFIG_DIRS); the product's programs are looked for in programs/.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/routines.h"
#include "component/option_catalogue_read.h"
#include "component/save_changes.h"
#include "component/sync_options.h"
#include "db/ado_utility.h"
#include "diag/message_box.h"
#include "platform/ado/connection.h"
#include "platform/system/file_calls.h"

namespace {

std::atomic<bool> gArmed{false};
long gCalls = 0;
long gKillAt = 0;

// One file call of the save: counted, and the end of the process when it is the chosen one.
void Call() {
    if (!gArmed.load()) return;
    if (++gCalls == gKillAt) ::kill(::getpid(), SIGKILL);
}

class CountingFiles : public kw::FileSystemCalls {
  public:
    int Open(const char* path, int flags, mode_t mode) override {
        Call();
        return FileSystemCalls::Open(path, flags, mode);
    }
    int MakeTemporary(char* nameTemplate, int flags) override {
        Call();
        return FileSystemCalls::MakeTemporary(nameTemplate, flags);
    }
    ssize_t Write(int fd, const void* data, std::size_t size) override {
        Call();
        return FileSystemCalls::Write(fd, data, size);
    }
    int Fsync(int fd) override {
        Call();
        return FileSystemCalls::Fsync(fd);
    }
    int Rename(const char* from, const char* to) override {
        Call();
        return FileSystemCalls::Rename(from, to);
    }
    int Unlink(const char* path) override {
        Call();
        return FileSystemCalls::Unlink(path);
    }
};

// ---- A VFS in front of SQLite's own: every method forwards, the changing ones are counted ----

sqlite3_vfs* gReal = nullptr;

struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* f) {
    return reinterpret_cast<ShimFile*>(f)->real;
}

int ShimClose(sqlite3_file* f) {
    return Real(f)->pMethods->xClose(Real(f));
}
int ShimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    return Real(f)->pMethods->xRead(Real(f), p, n, at);
}
int ShimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    Call();
    return Real(f)->pMethods->xWrite(Real(f), p, n, at);
}
int ShimTruncate(sqlite3_file* f, sqlite3_int64 size) {
    Call();
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int ShimSync(sqlite3_file* f, int flags) {
    Call();
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int ShimFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int ShimLock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xLock(Real(f), level);
}
int ShimUnlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int ShimCheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int ShimFileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int ShimSectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int ShimDeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, p);
}
int ShimShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShimShmBarrier(sqlite3_file* f) {
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShimShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int ShimFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
    return Real(f)->pMethods->xFetch(Real(f), at, n, p);
}
int ShimUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    return Real(f)->pMethods->xUnfetch(Real(f), at, p);
}

const sqlite3_io_methods kShimMethods = {3,
                                         ShimClose,
                                         ShimRead,
                                         ShimWrite,
                                         ShimTruncate,
                                         ShimSync,
                                         ShimFileSize,
                                         ShimLock,
                                         ShimUnlock,
                                         ShimCheckReservedLock,
                                         ShimFileControl,
                                         ShimSectorSize,
                                         ShimDeviceCharacteristics,
                                         ShimShmMap,
                                         ShimShmLock,
                                         ShimShmBarrier,
                                         ShimShmUnmap,
                                         ShimFetch,
                                         ShimUnfetch};

int ShimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* shim = reinterpret_cast<ShimFile*>(f);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    const int rc = gReal->xOpen(gReal, name, shim->real, flags, outFlags);
    shim->base.pMethods = shim->real->pMethods != nullptr ? &kShimMethods : nullptr;
    return rc;
}

int ShimDelete(sqlite3_vfs*, const char* name, int syncDir) {
    Call();
    return gReal->xDelete(gReal, name, syncDir);
}

sqlite3_vfs gShim;

void InstallSqliteShim() {
    gReal = sqlite3_vfs_find(nullptr);
    gShim = *gReal;
    gShim.zName = "keelwise-kill-shim";
    gShim.szOsFile = static_cast<int>(sizeof(ShimFile)) + gReal->szOsFile;
    gShim.pNext = nullptr;
    gShim.xOpen = ShimOpen;
    gShim.xDelete = ShimDelete;
    sqlite3_vfs_register(&gShim, 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_worker FOLDER [KILL_AT]\n");
        return 2;
    }
    const std::string folder = argv[1];
    gKillAt = argc > 2 ? std::atol(argv[2]) : 0;
    InstallSqliteShim();
    CountingFiles files;
    kw::SetFileCallsForTesting(&files);

    kor::SetUnattended(true);
    kor::LoadComponentMessages();
    kor::KOR_SetWinNTOverride(true);
    kor::SetProductProgramFolderForTesting(folder + "/programs");

    auto connection = std::make_shared<kw::ado::Connection>();
    connection->Open("Provider=SQLite;Data Source=" + folder + "/product.db");
    auto database = std::make_shared<kor::KORAdoUtility>();
    database->SetADOConnection(connection);
    kor::SetSharedDatabase(database);

    kor::OptionsState state;
    kor::ReadProperties(state, *database, true);
    kor::OptionRecord& edited = state.EditedOptions;
    edited.MaxJobs = edited.MaxJobs + 4;
    edited.HoldJobs = edited.HoldJobs != 0 ? kor::kFalse : kor::kTrue;
    // The five check boxes of the Desktop tab.
    for (const int element : {7, 8, 11, 12, 25}) {
        kw::Variant& value = state.EditedSyncOptions.array()[element];
        value = kw::Variant(!value.toBool());
    }
    edited.SchedulerAtLogon = edited.SchedulerAtLogon != 0 ? kor::kFalse : kor::kTrue;
    edited.ServiceInstalled = edited.ServiceInstalled != 0 ? kor::kFalse : kor::kTrue;
    if (edited.PriorityCount > 16) edited.Priorities[16].PriorityName += " (renamed)";
    if (edited.FtpProfileCount > 1) edited.FtpProfiles[1].ProfileName += " (renamed)";

    std::printf("ready\n");
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    gArmed = true;
    const bool saved = kor::StoreEditedOptions(state, *database);
    gArmed = false;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("saved %d\ncalls %ld\nmicroseconds %lld\n", saved ? 1 : 0, gCalls,
                static_cast<long long>(us));
    kor::SetSharedDatabase(nullptr);
    database->SetADOConnection(nullptr);
    connection->Close();
    kw::SetFileCallsForTesting(nullptr);
    return saved ? 0 : 1;
}
