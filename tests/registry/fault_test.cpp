// Hive saves under injected file-system failures: every call of a save (open, temporary file,
// write, fsync, rename, unlink) is made to fail in turn, once and from then on. After each
// failure the hive on disk is the old one, the call reports a write failure with the system's
// words, no temporary file is left, and the next save goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/registry/registry.h"
#include "registry/registry_fixture.h"
#include "support/fault_injecting_files.h"

using namespace kw;

namespace {

TEST(RegistryFaults, EveryFailingCallOfASaveLeavesTheOldHiveAndAClearError) {
    kwtest::ScratchRegistry scratch;
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Faults", KEY_ALL_ACCESS, key),
              regerr::Success);
    ASSERT_EQ(key.setDword("Value", 0), regerr::Success);

    kwtest::FaultInjectingFiles files;
    files.FailCall(0, kwtest::FaultInjectingFiles::Mode::Once);
    ASSERT_EQ(key.setDword("Value", 1), regerr::Success);
    const int callsOfASave = files.calls();
    const std::vector<std::string> kinds = files.names();
    ASSERT_GE(callsOfASave, 5);
    for (const char* kind : {"open", "mkostemp", "write", "fsync", "rename"}) {
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
    }

    std::uint32_t want = 100;
    for (const auto mode :
         {kwtest::FaultInjectingFiles::Mode::Once, kwtest::FaultInjectingFiles::Mode::FromThenOn}) {
        for (int n = 1; n <= callsOfASave; ++n, ++want) {
            SCOPED_TRACE(
                "call " + std::to_string(n) + " (" + kinds[n - 1] + ")" +
                (mode == kwtest::FaultInjectingFiles::Mode::Once ? ", once" : ", from then on"));
            std::uint32_t old = 0;
            ASSERT_EQ(key.queryDword("Value", old), regerr::Success);
            const std::string before = kwtest::ReadFile(scratch.userHive());
            files.FailCall(n, mode);
            const RegStatus s = key.setDword("Value", want);
            const std::string message = RegLastErrorMessage();
            files.FailCall(0, mode);
            std::uint32_t stored = 0;
            ASSERT_EQ(key.queryDword("Value", stored), regerr::Success);
            if (s == regerr::Success) {
                // Only the flush of the folder comes after the new hive is in place: its failure
                // is outlived, and the new value is stored.
                EXPECT_GE(n, callsOfASave - 1);
                EXPECT_EQ(stored, want);
            } else {
                EXPECT_TRUE(s == regerr::CantWrite || s == regerr::CantRead) << s;
                EXPECT_NE(message.find(std::strerror(EIO)), std::string::npos) << message;
                EXPECT_NE(message.find(scratch.path().string()), std::string::npos) << message;
                EXPECT_EQ(kwtest::ReadFile(scratch.userHive()), before);
                EXPECT_EQ(stored, old);
            }
            if (mode == kwtest::FaultInjectingFiles::Mode::Once) {
                EXPECT_TRUE(kwtest::TemporaryFiles(scratch.path()).empty());
            }
            // The next save goes through and leaves nothing behind.
            ASSERT_EQ(key.setDword("Other", want), regerr::Success);
            EXPECT_TRUE(kwtest::TemporaryFiles(scratch.path()).empty());
        }
    }
}

}  // namespace
