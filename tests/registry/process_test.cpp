// Several processes on the same hives: a writer killed in the middle of its saves leaves a whole
// hive with everything it had stored; writers working at once lose none of each other's values;
// a reader beside them never sees a torn hive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"
#include "registry/registry_fixture.h"

using namespace kw;

namespace {

constexpr std::string_view kKey = "Software\\Quorvane\\Keelwise\\Stress";

// Parses the hive file on its own (no cache) and gives the stress key, or fails the test.
RegNode ReadStressKey(const std::filesystem::path& hive) {
    const std::string raw = kwtest::ReadFile(hive);
    std::string text;
    std::vector<RegTextOp> ops;
    RegTextError error;
    RegNode tree;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    EXPECT_TRUE(DecodeRegFile(bytes, text, error) && ParseRegText(text, ops, error) &&
                ApplyRegOps(tree, HKEY_CURRENT_USER, ops, error))
        << "line " << error.line << ": " << error.message;
    const RegNode* node = &tree;
    std::vector<std::string> parts;
    SplitKeyPath(kKey, parts);
    for (const auto& p : parts) {
        node = node ? node->child(FoldName(p)) : nullptr;
    }
    return node ? *node : RegNode{};
}

int WaitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(RegistryProcesses, WriterKilledInTheMiddleOfItsSavesLosesNothingStored) {
    kwtest::ScratchRegistry scratch;
    std::mt19937 random(12345);
    std::size_t previous = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            // Continue the numbering where the last writer stopped; each step stores a counter
            // value and rewrites a large blob that must always be all one byte.
            RegKey key;
            if (RegCreateKey(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS, key) != regerr::Success) {
                ::_exit(1);
            }
            std::uint32_t next = 0;
            key.queryDword("Next", next);
            // The parent is told once the first step is stored, so that a kill on a slow, loaded
            // machine still meets a hive that holds at least one whole step.
            for (std::uint32_t i = next;; ++i) {
                std::vector<std::uint8_t> blob(48 * 1024, static_cast<std::uint8_t>(i));
                if (key.setValue("Blob", RegValue::Binary(blob)) != regerr::Success ||
                    key.setDword("v" + std::to_string(i), i) != regerr::Success ||
                    key.setDword("Next", i + 1) != regerr::Success) {
                    ::_exit(3);
                }
                if (i == next && ::write(ready[1], "r", 1) != 1) ::_exit(2);
            }
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + random() % 120));
        ::kill(pid, SIGKILL);
        const int status = WaitFor(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself with " << status;

        const RegNode key = ReadStressKey(scratch.userHive());
        const RegNamedValue* next = key.value("next");
        ASSERT_NE(next, nullptr);
        const std::uint32_t n = *next->value.dword();
        EXPECT_GE(n, previous);
        previous = n;
        // Every counter value up to Next is there, with its own number.
        for (std::uint32_t i = 0; i < n; ++i) {
            const RegNamedValue* v = key.value("v" + std::to_string(i));
            ASSERT_NE(v, nullptr) << i;
            ASSERT_EQ(v->value, RegValue::Dword(i));
        }
        const RegNamedValue* blob = key.value("blob");
        ASSERT_NE(blob, nullptr);
        ASSERT_EQ(blob->value.data.size(), 48u * 1024u);
        const std::uint8_t first = blob->value.data.front();
        EXPECT_TRUE(std::all_of(blob->value.data.begin(), blob->value.data.end(),
                                [&](std::uint8_t b) { return b == first; }));
    }
    EXPECT_GT(previous, 0u);

    // The next writer sweeps away temporary files a killed writer left behind.
    RegKey key;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS, key), regerr::Success);
    ASSERT_EQ(key.setDword("Done", 1), regerr::Success);
    for (const auto& e : std::filesystem::directory_iterator(scratch.path())) {
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    }
}

TEST(RegistryProcesses, WritersAtOnceKeepEachOthersValuesAndReadersSeeWholeHives) {
    kwtest::ScratchRegistry scratch;
    {
        RegKey key;
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS, key), regerr::Success);
        ASSERT_EQ(key.setString("Start", "x"), regerr::Success);
    }
    constexpr int kValues = 120;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    auto spawn = [&](const std::function<int()>& work) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            char c = 0;
            if (::read(go[0], &c, 1) != 0) ::_exit(90);  // released when the pipe closes
            ::_exit(work());
        }
        return pid;
    };
    auto writer = [&](char prefix) {
        return [prefix] {
            RegKey key;
            if (RegOpenKey(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS, key) != regerr::Success) {
                return 1;
            }
            for (int i = 0; i < kValues; ++i) {
                if (key.setDword(std::string(1, prefix) + std::to_string(i),
                                 static_cast<std::uint32_t>(i)) != regerr::Success) {
                    return 2;
                }
            }
            return 0;
        };
    };
    const pid_t a = spawn(writer('a'));
    const pid_t b = spawn(writer('b'));
    // The reader polls through the cache as the product's programs do; any status but success
    // means it met a torn or unreadable hive.
    const pid_t reader = spawn([] {
        RegKey key;
        if (RegOpenKey(HKEY_CURRENT_USER, kKey, KEY_READ, key) != regerr::Success) return 1;
        std::string s;
        for (int i = 0; i < 3000; ++i) {
            if (key.queryString("Start", s) != regerr::Success || s != "x") return 2;
        }
        return 0;
    });
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t pid : {a, b, reader}) {
        const int status = WaitFor(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "process " << pid << " status " << status;
    }
    const RegNode key = ReadStressKey(scratch.userHive());
    EXPECT_EQ(key.values.size(), 1u + 2u * kValues);
    for (char prefix : {'a', 'b'}) {
        for (int i = 0; i < kValues; ++i) {
            const std::string name = std::string(1, prefix) + std::to_string(i);
            const RegNamedValue* v = key.value(name);
            ASSERT_NE(v, nullptr) << name;
            EXPECT_EQ(v->value, RegValue::Dword(static_cast<std::uint32_t>(i))) << name;
        }
    }
}

TEST(RegistryProcesses, AnotherProcesssWriteIsSeenByTheVeryNextRead) {
    kwtest::ScratchRegistry scratch;
    RegKey reader;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS, reader), regerr::Success);
    ASSERT_EQ(reader.setDword("Round", 0), regerr::Success);
    int go[2];
    int done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    constexpr std::uint32_t kRounds = 300;
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(go[1]);
        ::close(done[0]);
        RegKey key;
        if (RegOpenKey(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS, key) != regerr::Success) {
            ::_exit(1);
        }
        char c = 0;
        for (std::uint32_t round = 1; ::read(go[0], &c, 1) == 1; ++round) {
            if (key.setDword("Round", round) != regerr::Success) ::_exit(2);
            if (::write(done[1], "d", 1) != 1) ::_exit(3);
        }
        ::_exit(0);
    }
    ::close(go[0]);
    ::close(done[1]);
    // Each round: the reader has just read (so whatever it remembers is as fresh as it gets), the
    // writer stores the next number, and the reader's first read after hearing of it must have it.
    std::uint32_t missed = 0;
    std::uint32_t v = 0;
    for (std::uint32_t round = 1; round <= kRounds; ++round) {
        ASSERT_EQ(reader.queryDword("Round", v), regerr::Success);
        ASSERT_EQ(v, round - 1);
        char c = 'g';
        ASSERT_EQ(::write(go[1], &c, 1), 1);
        ASSERT_EQ(::read(done[0], &c, 1), 1);
        ASSERT_EQ(reader.queryDword("Round", v), regerr::Success);
        if (v != round) ++missed;
        // The value is there in any case for the next round's first read.
        while (v != round && reader.queryDword("Round", v) == regerr::Success) {
        }
    }
    EXPECT_EQ(missed, 0u) << "of " << kRounds << " writes, not seen by the next read";
    ::close(go[1]);
    ::close(done[0]);
    const int status = WaitFor(writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
