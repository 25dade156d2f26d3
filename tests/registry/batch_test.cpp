// Write batches: many values of both hives stored with one rewrite of each hive; a failure at any
// file call of a batch leaves that hive wholly as it was; a hive this user may not write refuses
// its part while the other hive still takes its own; a hive whose lock another writer keeps makes
// the change fail after the lock wait with a message naming the hive; keys with many subkeys are
// read and imported whatever the order of their names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "platform/registry/hive.h"
#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"
#include "registry/registry_fixture.h"
#include "support/fault_injecting_files.h"

using namespace kw;

namespace {

constexpr std::string_view kOptions = "Software\\Quorvane\\Keelwise\\Options";
constexpr std::string_view kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The fault layer records rename targets as full paths. Normalising both sides lets them compare
// equal whatever form the scratch paths take.
std::string Normal(const std::filesystem::path& p) {
    return std::filesystem::absolute(p).lexically_normal().string();
}

std::uint32_t Dword(RegRoot root, std::string_view path, std::string_view name) {
    RegKey key;
    // The sentinel stays when the key cannot be opened or the value cannot be read. The deletion
    // check below relies on it to show that a value is gone.
    std::uint32_t value = 0xdeadbeef;
    if (RegOpenKey(root, path, KEY_READ, key) == regerr::Success) key.queryDword(name, value);
    return value;
}

// Twenty values of the user hive and two of the machine hive, all set to `n`.
void FillBatch(RegWriteBatch& batch, std::uint32_t n) {
    // An ASSERT failure here returns only from this helper, not from the calling test, which then
    // carries on with a partial batch.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(batch.setDword(HKEY_CURRENT_USER, kOptions, "Value" + std::to_string(i), n),
                  regerr::Success);
    }
    ASSERT_EQ(batch.setString(HKEY_LOCAL_MACHINE, kRun, "Keelwise Scheduler",
                              "/opt/keelwise/" + std::to_string(n)),
              regerr::Success);
    ASSERT_EQ(batch.setDword(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\Keelwise\\4.1", "Counter", n),
              regerr::Success);
}

TEST(RegistryBatch, ManyValuesOfBothHivesCostOneRewriteOfEachHive) {
    kwtest::ScratchRegistry scratch;
    kwtest::FaultInjectingFiles files;
    RegWriteBatch batch;
    FillBatch(batch, 7);
    // Deleting a value or a key that does not exist is accepted. These two bring the size to 20 +
    // 2 + 2 = 24.
    ASSERT_EQ(batch.deleteValue(HKEY_CURRENT_USER, kOptions, "Missing"), regerr::Success);
    ASSERT_EQ(batch.deleteValue(HKEY_CURRENT_USER, "Software\\No\\Such\\Key", "X"),
              regerr::Success);
    EXPECT_EQ(batch.size(), 24u);
    // FailCall with 0 starts a fresh record of calls and renames with no call set to fail.
    files.FailCall(0, kwtest::FaultInjectingFiles::Mode::Once);
    ASSERT_EQ(RegWrite(batch), regerr::Success) << RegLastErrorMessage();
    // A successful write empties the batch, so it can be refilled for the next step.
    EXPECT_TRUE(batch.empty());
    // Each hive is replaced by one rename of its new file. A single rename per hive therefore
    // means all values of that hive were written in one pass.
    EXPECT_EQ(files.RenamesTo(Normal(scratch.userHive())), 1);
    EXPECT_EQ(files.RenamesTo(Normal(scratch.machineHive())), 1);
    EXPECT_EQ(files.renamedTo().size(), 2u);
    // The machine hive first, as the order of the stores says.
    EXPECT_EQ(files.renamedTo().front(), Normal(scratch.machineHive()));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Dword(HKEY_CURRENT_USER, kOptions, "Value" + std::to_string(i)), 7u) << i;
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\Keelwise\\4.1", "Counter"), 7u);

    // The same values again change nothing, and nothing is written; a deletion and a new value
    // cost one rewrite of the hive they change.
    FillBatch(batch, 7);
    files.FailCall(0, kwtest::FaultInjectingFiles::Mode::Once);
    ASSERT_EQ(RegWrite(batch), regerr::Success);
    EXPECT_TRUE(files.renamedTo().empty());
    ASSERT_EQ(batch.deleteValue(HKEY_CURRENT_USER, kOptions, "Value3"), regerr::Success);
    ASSERT_EQ(batch.setString(HKEY_CURRENT_USER, kOptions, "DefaultTime", "09:00"),
              regerr::Success);
    ASSERT_EQ(RegWrite(batch), regerr::Success);
    // The deletion and the new string touch only the user hive, so the machine hive is not
    // rewritten.
    EXPECT_EQ(files.renamedTo(), std::vector<std::string>{Normal(scratch.userHive())});
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kOptions, "Value3"), 0xdeadbeef);
}

TEST(RegistryBatch, BadChangesAreRefusedWhenAddedAndLeaveTheBatchAsItWas) {
    kwtest::ScratchRegistry scratch;
    RegWriteBatch batch;
    ASSERT_EQ(batch.setDword(HKEY_CURRENT_USER, kOptions, "Good", 1), regerr::Success);
    // An empty path segment, a tab in the name, invalid UTF-8 text, a string stored as REG_DWORD
    // and two roots the batch does not serve are each refused when added. Only "Good" remains.
    EXPECT_EQ(batch.setDword(HKEY_CURRENT_USER, "Software\\\\Empty", "X", 1),
              regerr::InvalidParameter);
    EXPECT_NE(RegLastErrorMessage().find("invalid key path"), std::string::npos);
    EXPECT_EQ(batch.setDword(HKEY_CURRENT_USER, kOptions, "Tab\there", 1),
              regerr::InvalidParameter);
    EXPECT_EQ(batch.setString(HKEY_CURRENT_USER, kOptions, "Text", "\xff\xfe"),
              regerr::InvalidParameter);
    EXPECT_EQ(batch.setString(HKEY_CURRENT_USER, kOptions, "Text", "x", REG_DWORD),
              regerr::InvalidParameter);
    EXPECT_EQ(batch.setDword(HKEY_CLASSES_ROOT, "CLSID\\{X}", "Y", 1), regerr::InvalidHandle);
    EXPECT_EQ(batch.setDword(0x80000003u, "Users", "Y", 1), regerr::InvalidHandle);
    EXPECT_EQ(batch.size(), 1u);
    ASSERT_EQ(RegWrite(batch), regerr::Success);
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kOptions, "Good"), 1u);
}

TEST(RegistryBatch, AFailureAtAnyCallLeavesEachHiveWhollyOldOrWhollyNew) {
    kwtest::ScratchRegistry scratch;
    RegWriteBatch batch;
    FillBatch(batch, 1);
    ASSERT_EQ(RegWrite(batch), regerr::Success);

    kwtest::FaultInjectingFiles files;
    files.FailCall(0, kwtest::FaultInjectingFiles::Mode::Once);
    FillBatch(batch, 2);
    ASSERT_EQ(RegWrite(batch), regerr::Success);
    // This counts the file calls of one write that changes both hives. The loop below fails each
    // of those calls in turn.
    const int callsOfABatch = files.calls();
    ASSERT_GE(callsOfABatch, 10);

    std::uint32_t want = 3;
    // want grows each round, so the new values always differ from whatever either hive currently
    // holds.
    for (int n = 1; n <= callsOfABatch; ++n, ++want) {
        SCOPED_TRACE("call " + std::to_string(n) + " (" + files.names()[n - 1] + ")");
        const std::uint32_t oldUser = Dword(HKEY_CURRENT_USER, kOptions, "Value0");
        const std::uint32_t oldMachine =
            Dword(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\Keelwise\\4.1", "Counter");
        FillBatch(batch, want);
        files.FailCall(n, kwtest::FaultInjectingFiles::Mode::Once);
        const RegStatus s = RegWrite(batch);
        const std::string message = RegLastErrorMessage();
        // Disarms any failure that was not used, so the reads below cannot trip it.
        files.FailCall(0, kwtest::FaultInjectingFiles::Mode::Once);
        // Each hive holds one batch's values throughout: the old one or the new one.
        for (const auto& [root, path, name, old] :
             {std::tuple{HKEY_CURRENT_USER, kOptions, std::string("Value"), oldUser},
              std::tuple{HKEY_LOCAL_MACHINE, std::string_view("Software\\Quorvane\\Keelwise\\4.1"),
                         std::string("Counter"), oldMachine}}) {
            const std::uint32_t first =
                Dword(root, path, root == HKEY_CURRENT_USER ? name + "0" : name);
            // The first value of each hive must be either the value from before this write or the
            // new value.
            EXPECT_TRUE(first == old || first == want) << first;
            if (root == HKEY_CURRENT_USER) {
                // All twenty user values must match Value0, so the hive never holds a mix of old
                // and new values.
                for (int i = 1; i < 20; ++i)
                    EXPECT_EQ(Dword(root, path, name + std::to_string(i)), first) << i;
            }
        }
        if (s != regerr::Success) {
            // The injected failure shows up as the EIO text, and the message must name a path
            // inside the scratch registry.
            EXPECT_NE(message.find(std::strerror(EIO)), std::string::npos) << message;
            EXPECT_NE(message.find(scratch.path().string()), std::string::npos) << message;
        }
        // Neither a failed nor a successful write may leave temporary files behind.
        EXPECT_TRUE(kwtest::TemporaryFiles(scratch.path()).empty());
    }
}

TEST(RegistryBatch, AHiveThisUserMayNotWriteRefusesItsPartAndTheOtherHiveTakesItsOwn) {
    kwtest::TempDir scratch;
    const auto machineDir = scratch.path() / "machine";
    const auto userDir = scratch.path() / "user";
    kwtest::GiveToUnprivilegedUser(userDir);
    std::filesystem::create_directories(machineDir);
    // The machine directory is readable and searchable but writable by no one, so creating
    // machine.reg must fail.
    std::filesystem::permissions(
        machineDir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                        std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    // The scratch root is opened to all users so the child can reach both directories.
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
    // The child reports each failed check as a bit: 1 for adding to the batch, 2 for a write that
    // did not return AccessDenied, 4 for a message missing the machine hive path, and 8 for a user
    // value that was not stored. Zero means every check passed.
    const int failed = kwtest::InChild([&] {
        RegistryStore store({userDir / "user.reg", machineDir / "machine.reg"});
        RegWriteBatch batch;
        int bits = 0;
        if (batch.setDword(HKEY_LOCAL_MACHINE, kRun, "M", 1) != regerr::Success ||
            batch.setDword(HKEY_CURRENT_USER, kOptions, "U", 1) != regerr::Success) {
            bits |= 1;
        }
        if (store.write(batch) != regerr::AccessDenied) bits |= 2;
        if (RegLastErrorMessage().find((machineDir / "machine.reg").string()) == std::string::npos)
            bits |= 4;
        RegKey key;
        std::uint32_t value = 0;
        if (store.openKey(HKEY_CURRENT_USER, kOptions, KEY_READ, key) != regerr::Success ||
            key.queryDword("U", value) != regerr::Success || value != 1) {
            bits |= 8;
        }
        return bits;
    });
    EXPECT_EQ(failed, 0);
    // The refused machine part must not leave a partial hive file behind.
    EXPECT_FALSE(std::filesystem::exists(machineDir / "machine.reg"));
}

// Holds the write lock of a hive the way another writer does, until released.
class HeldLock {
  public:
    explicit HeldLock(const std::filesystem::path& hive) {
        const std::string lockPath = hive.string() + ".lock";
        // Uses the same "<hive>.lock" file and exclusive flock as a real writer. flock blocks
        // until the lock is taken.
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    // Closing the descriptor releases the flock. Setting it to -1 makes a second call from the
    // destructor do nothing.
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

TEST(RegistryBatch, AHiveLockKeptByAnotherWriterEndsTheWaitWithAClearError) {
    kwtest::ScratchRegistry scratch;
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, kOptions, KEY_ALL_ACCESS, key), regerr::Success);
    ASSERT_EQ(key.setDword("Value", 1), regerr::Success);
    const std::string before = kwtest::ReadFile(scratch.userHive());
    // A short wait makes the timeout cases below finish quickly.
    SetHiveLockWaitForTesting(150);
    {
        HeldLock other(scratch.userHive());
        EXPECT_EQ(key.setDword("Value", 2), regerr::Timeout);
        const std::string message = RegLastErrorMessage();
        EXPECT_NE(message.find(scratch.userHive().string()), std::string::npos) << message;
        EXPECT_NE(message.find("locked by another program"), std::string::npos) << message;
        RegWriteBatch batch;
        ASSERT_EQ(batch.setDword(HKEY_CURRENT_USER, kOptions, "Value", 3), regerr::Success);
        EXPECT_EQ(RegWrite(batch), regerr::Timeout);
        // A write that timed out must leave the hive's bytes exactly as they were.
        EXPECT_EQ(kwtest::ReadFile(scratch.userHive()), before);
        // The machine hive has a lock of its own.
        RegKey machine;
        // Only the user hive's lock is held, so the machine hive is still writable.
        EXPECT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, kRun, KEY_ALL_ACCESS, machine), regerr::Success);
    }
    // A writer that lets go within the wait lets the change through.
    SetHiveLockWaitForTesting(20'000);
    {
        HeldLock other(scratch.userHive());
        // The lock is released from another thread while setDword is waiting for it, which shows
        // that the wait retries rather than failing on the first attempt.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            other.Release();
        });
        EXPECT_EQ(key.setDword("Value", 4), regerr::Success) << RegLastErrorMessage();
        release.join();
    }
    // std::nullopt restores the normal wait for later tests.
    SetHiveLockWaitForTesting(std::nullopt);
    std::uint32_t value = 0;
    ASSERT_EQ(key.queryDword("Value", value), regerr::Success);
    EXPECT_EQ(value, 4u);
}

// The text of an import of `count` sibling keys under one parent, each with a value, named so
// that the order of the file is not the order of the names.
std::string SiblingsText(int count, std::mt19937& random) {
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    // The shuffle makes the file order differ from name order. Decimal names also sort differently
    // from their numbers, for example Key10 before Key2.
    std::shuffle(order.begin(), order.end(), random);
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    for (const int i : order) {
        char dword[16];
        // The eight hex digits match the form of dword lines; for example, 255 becomes 000000ff.
        std::snprintf(dword, sizeof dword, "%08x", static_cast<unsigned>(i));
        text += "[HKEY_CURRENT_USER\\Software\\Many\\Key" + std::to_string(i) +
                "]\n\"N\"=dword:" + dword + "\n\n";
    }
    return text;
}

// The subkey names of Software\Many, and whether they are in name order.
std::vector<std::string> ManyNames(const RegKey& parent, bool& inOrder) {
    std::vector<std::string> names;
    EXPECT_EQ(parent.subKeyNames(names), regerr::Success);
    std::vector<std::string> folded;
    folded.reserve(names.size());
    for (const auto& n : names) folded.push_back(FoldName(n));
    // Sortedness is checked on FoldName of each name rather than on the raw names.
    inOrder = std::is_sorted(folded.begin(), folded.end());
    return names;
}

TEST(RegistryManyKeys, TwoHundredThousandSiblingsInAnyOrderAreImportedListedAndFound) {
    kwtest::ScratchRegistry scratch;
    constexpr int kCount = 200'000;
    // A fixed seed makes the shuffled order the same on every run.
    std::mt19937 random(31);
    ASSERT_EQ(RegistryStore::Default()->importText(SiblingsText(kCount, random), "many.reg"),
              regerr::Success)
        << RegLastErrorMessage();
    RegKey parent;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Many", KEY_READ, parent), regerr::Success);
    bool inOrder = false;
    EXPECT_EQ(ManyNames(parent, inOrder).size(), static_cast<std::size_t>(kCount));
    EXPECT_TRUE(inOrder) << "subkeys are listed in name order";
    for (const int i : {0, 1, 10, 99'999, 123'456, kCount - 1}) {
        // "KEY" and "n" differ in case from the imported "Key" and "N", so these lookups must
        // ignore case.
        EXPECT_EQ(Dword(HKEY_CURRENT_USER, "Software\\Many\\KEY" + std::to_string(i), "n"),
                  static_cast<std::uint32_t>(i));
    }
}

TEST(RegistryManyKeys, KeysAddedAndRemovedAmongManySiblingsKeepTheOrderAndAreFound) {
    kwtest::ScratchRegistry scratch;
    constexpr int kCount = 5'000;
    std::mt19937 random(7);
    ASSERT_EQ(RegistryStore::Default()->importText(SiblingsText(kCount, random), "many.reg"),
              regerr::Success);
    // One key created among them, one deleted, and an import that adds some and deletes some.
    RegKey added;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Many\\Key1000a", KEY_ALL_ACCESS, added),
              regerr::Success);
    ASSERT_EQ(added.setDword("N", 1000), regerr::Success);
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Many\\Key5"), regerr::Success);
    // Key7 is deleted, Key0b is added and deleted within the same import, and Key0c and A are
    // added. Together with Key1000a added and Key5 deleted, this gives 5000 + 3 - 2 = 5001 names.
    const std::string more = std::string(kRegFileHeader) +
                             "\n\n[-HKEY_CURRENT_USER\\Software\\Many\\Key7]\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Many\\Key0b]\n\"N\"=dword:00000002\n\n"
                             "[-HKEY_CURRENT_USER\\Software\\Many\\Key0b]\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Many\\Key0c]\n\"N\"=dword:00000003\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Many\\A]\n\n";
    ASSERT_EQ(RegistryStore::Default()->importText(more, "more.reg"), regerr::Success);

    RegKey parent;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Many", KEY_READ, parent), regerr::Success);
    bool inOrder = false;
    const std::vector<std::string> names = ManyNames(parent, inOrder);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kCount + 3 - 2));
    // "A" sorts before every "Key…" name, so it must come first.
    EXPECT_EQ(names.front(), "A");
    for (const char* gone : {"Key5", "Key7", "Key0b"})
        EXPECT_EQ(std::count(names.begin(), names.end(), gone), 0) << gone;
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, "Software\\Many\\Key1000a", "N"), 1000u);
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, "Software\\Many\\Key0c", "N"), 3u);
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, "Software\\Many\\Key50", "N"), 50u);
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, "Software\\Many\\Key4999", "N"), 4999u);

    // The hive file read on its own gives the same keys in the same order.
    const std::string raw = kwtest::ReadFile(scratch.userHive());
    std::vector<RegTextOp> ops;
    RegTextError error;
    RegNode tree;
    // Parsing the raw hive file into a fresh tree bypasses the store, so the check covers the
    // order stored on disk, not just the order of the live listing.
    ASSERT_TRUE(ParseRegText(raw, ops, error) && ApplyRegOps(tree, HKEY_CURRENT_USER, ops, error));
    const RegNode* many = tree.child("software")->child("many");
    ASSERT_NE(many, nullptr);
    std::vector<std::string> fromFile;
    for (const RegNode& c : many->children) fromFile.push_back(c.name);
    EXPECT_EQ(fromFile, names);
}

}  // namespace
