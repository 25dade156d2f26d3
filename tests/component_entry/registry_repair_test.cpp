// The registry repair of the product's two servers against real hive files: application
// identifiers are added where missing and never overwritten, and a scheduler that is not
// registered stops the repair before the file server is looked at.
#include "component/registry_repair.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "com/com_fixture.h"

namespace kor::testing {
namespace {

using kwtest::ClassesValue;
using kwtest::SetClassesValue;

constexpr const char* kSchedClsid = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kFileClsid = "{66666666-7777-8888-9999-AAAAAAAAAAAA}";

struct Server {
    const char* progId;
    const char* program;
    const char* clsid;
};
constexpr Server kSched{"KORKeelwiseSched3.KORScheduler", "KORSched.exe", kSchedClsid};
constexpr Server kFile{"KORKeelwiseFile4.KORFileSync", "KORFiles.exe", kFileClsid};

struct Registered {
    bool progId;        // the programmatic identifier names the class
    const char* appId;  // an "AppId" already on the class (nullptr: none)
};

struct Case {
    const char* name;
    Registered sched;
    Registered file;
    bool result;
    // The "AppId" each class has afterwards (nullptr: none).
    const char* schedAppId;
    const char* fileAppId;
};

void Register(const Server& server, const Registered& how) {
    if (!how.progId) return;
    SetClassesValue(std::string(server.progId) + "\\CLSID", "", server.clsid);
    if (how.appId != nullptr) {
        SetClassesValue(std::string("CLSID\\") + server.clsid, "AppId", how.appId);
    }
}

class RegistryRepairTest : public ::testing::TestWithParam<Case> {
  protected:
    kwtest::ScratchRegistry registry_;
};

TEST_P(RegistryRepairTest, AddsMissingApplicationIdentifiersOnly) {
    const Case& c = GetParam();
    Register(kSched, c.sched);
    Register(kFile, c.file);
    EXPECT_EQ(RepairServerRegistrations(), c.result);

    struct Expect {
        const Server& server;
        const Registered& before;
        const char* appId;
    } expects[] = {{kSched, c.sched, c.schedAppId}, {kFile, c.file, c.fileAppId}};
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.server.progId);
        const std::optional<std::string> expected =
            e.appId != nullptr ? std::optional<std::string>(e.appId) : std::nullopt;
        EXPECT_EQ(ClassesValue(std::string("CLSID\\") + e.server.clsid, "AppId"), expected);
        // The program's and the identifier's own keys are written only with a new identifier.
        const bool added =
            e.appId != nullptr && (e.before.appId == nullptr || *e.before.appId == '\0');
        const auto programAppId = ClassesValue(std::string("AppId\\") + e.server.program, "AppId");
        const auto appIdName = ClassesValue(std::string("AppId\\") + e.server.clsid, "");
        if (added) {
            EXPECT_EQ(programAppId, std::optional<std::string>(e.server.clsid));
            EXPECT_EQ(appIdName, std::optional<std::string>(e.server.progId));
        } else {
            EXPECT_EQ(programAppId, std::nullopt);
            EXPECT_EQ(appIdName, std::nullopt);
        }
    }
}

constexpr const char* kOther = "{ABCDEFAB-CDEF-ABCD-EFAB-CDEFABCDEFAB}";

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryRepairTest,
    ::testing::Values(
        Case{"BothWithout", {true, nullptr}, {true, nullptr}, true, kSchedClsid, kFileClsid},
        Case{"ExistingKept", {true, kOther}, {true, kOther}, true, kOther, kOther},
        Case{"SchedulerKeptFileAdded", {true, kOther}, {true, nullptr}, true, kOther, kFileClsid},
        // An empty "AppId" counts as missing.
        Case{"EmptyReplaced", {true, ""}, {true, nullptr}, true, kSchedClsid, kFileClsid},
        // Without the scheduler the file server is not looked at.
        Case{"NoScheduler", {false, nullptr}, {true, nullptr}, false, nullptr, nullptr},
        Case{"NoFileServer", {true, nullptr}, {false, nullptr}, false, kSchedClsid, nullptr}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(RegistryRepairFactsTest, KeepsTheIdentifiersAndTheLastStatus) {
    kwtest::ScratchRegistry registry;
    SetClassesValue(std::string(kSched.progId) + "\\CLSID", "", kSchedClsid);
    EXPECT_FALSE(RepairServerRegistrations());
    EXPECT_EQ(RegistryFacts().SchedulerClsid, kSchedClsid);
    EXPECT_EQ(RegistryFacts().SchedulerAppId, kSchedClsid);
    EXPECT_NE(RegistryFacts().RegistryStatus, 0);  // the file server's read failed
}

}  // namespace
}  // namespace kor::testing
