/*
 * Makes sure the class of each of the two product servers has an AppId, stopping at the first
 * server whose class cannot be found. The identifiers and the last status go into one
 * function-static RegistryRepairFacts.
 */
#include "component/registry_repair.h"

#include "diag/routine_stack.h"
#include "platform/registry/registry.h"
#include "util/registry_access.h"

namespace kor {

namespace {

// Makes sure one server has its application identifier; false when its class is not found.
bool RepairServer(RegistryAccess& access, const ProductServer& server, std::string& clsid,
                  std::string& appId, std::int32_t& status) {
    // The class identifier is the default value of "<progId>\CLSID".
    access.ReadString(kw::HKEY_CLASSES_ROOT, std::string(server.progId) + "\\CLSID", "", clsid,
                      status);
    // An empty class identifier would make the keys below name "CLSID\" itself.
    if (status != 0 || clsid.empty()) return false;
    const std::string classKey = "CLSID\\" + clsid;
    access.ReadString(kw::HKEY_CLASSES_ROOT, classKey, "AppId", appId, status);
    // An existing AppId is kept. The status of this read is not checked, so a failed read with an
    // empty result goes on to the writes.
    if (!appId.empty()) return true;
    // The class identifier becomes the AppId. The write statuses are not checked, and `status`
    // keeps only the last one.
    appId = clsid;
    access.WriteString(kw::HKEY_CLASSES_ROOT, classKey, "AppId", appId, status);
    access.WriteString(kw::HKEY_CLASSES_ROOT, "AppId\\" + std::string(server.program), "AppId",
                       appId, status);
    access.WriteString(kw::HKEY_CLASSES_ROOT, "AppId\\" + appId, "", server.progId, status);
    return true;
}

}  // namespace

RegistryRepairFacts& RegistryFacts() {
    // A function-local static: one instance, created on first use and overwritten by each repair.
    static RegistryRepairFacts facts;
    return facts;
}

bool RepairServerRegistrations() {
    RoutineGuard routine("SyncOptions.RepairRegistry");
    RegistryRepairFacts& facts = RegistryFacts();
    RegistryAccess access;
    if (!RepairServer(access, kSchedulerServer, facts.SchedulerClsid, facts.SchedulerAppId,
                      facts.RegistryStatus)) {
        return false;
    }
    // The file server is reached only after the scheduler's class was found.
    return RepairServer(access, kFileSyncServer, facts.FileSyncClsid, facts.FileSyncAppId,
                        facts.RegistryStatus);
}

}  // namespace kor
