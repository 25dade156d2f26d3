#include "platform/ado/provider_registry.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/ado/sqlite/sqlite_provider.h"

namespace kw::ado::detail {
namespace {

constexpr ProviderFactory kSQLite{kProviderInterfaceVersion, "SQLite", &OpenSQLite};

// The providers by name: the ones linked in, and the plugins with their file names.
struct KnownProvider {
    std::string_view name;
    std::string_view alias;
    const ProviderFactory* linkedIn;
    std::string_view pluginFile;
};

constexpr KnownProvider kProviders[] = {
    {"SQLite", "SQLite3", &kSQLite, {}},
    {"PostgreSQL", "Postgres", nullptr, KW_ADO_POSTGRES_PLUGIN},
};

std::mutex gPluginsMutex;
// The factories of the plugins loaded so far, in the order of kProviders.
const ProviderFactory* gLoaded[std::size(kProviders)] = {};

[[noreturn]] void NotFound(std::string_view name, std::string_view reason) {
    RaiseAdo(errnum::ProviderNotFound, "ADODB.Connection",
             reason.empty() ? std::string(name) : std::string(name) + ": " + std::string(reason));
}

// The folder of the file this code was loaded from, with its closing "/".
std::string OwnFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&FindProvider), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string file = info.dli_fname;
    // A relative name would be looked up from the working directory: not taken.
    if (file.empty() || file.front() != '/') return {};
    // The loader names a library found through a RUNPATH such as $ORIGIN/../lib/keelwise as it
    // found it; messages and traces read better with the folder's real name.
    std::string folder = file.substr(0, file.rfind('/') + 1);
    if (char* real = realpath(folder.c_str(), nullptr)) {
        folder = std::string(real) + "/";
        std::free(real);
    }
    return folder;
}

const ProviderFactory& LoadPlugin(const KnownProvider& known) {
    const std::string folder = OwnFolder();
    if (folder.empty()) NotFound(known.name, "the folder of the database library is not known");
    const std::string path = folder + std::string(known.pluginFile);
    // Resolved at once, so that a plugin missing a symbol fails here and not in a session. The
    // handle of a plugin taken is never closed: its sessions run its code.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        NotFound(known.name, why != nullptr ? why : path + ": cannot be loaded");
    }
    auto entry = reinterpret_cast<ProviderEntryFn>(dlsym(handle, kProviderEntryPoint));
    const ProviderFactory* factory = entry != nullptr ? entry() : nullptr;
    std::string problem;
    if (factory == nullptr) {
        problem = path + " is not a provider of this program";
    } else if (factory->interfaceVersion != kProviderInterfaceVersion) {
        problem = path + " was built for another version of the program";
    } else if (factory->name == nullptr || !KeyEquals(factory->name, known.name) ||
               factory->open == nullptr) {
        problem = path + " is not the " + std::string(known.name) + " provider";
    }
    if (!problem.empty()) {
        dlclose(handle);
        NotFound(known.name, problem);
    }
    return *factory;
}

}  // namespace

const ProviderFactory& FindProvider(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kProviders); ++i) {
        const KnownProvider& known = kProviders[i];
        if (!KeyEquals(name, known.name) && !KeyEquals(name, known.alias)) continue;
        if (known.linkedIn != nullptr) return *known.linkedIn;
        std::lock_guard lock(gPluginsMutex);
        if (gLoaded[i] == nullptr) gLoaded[i] = &LoadPlugin(known);
        return *gLoaded[i];
    }
    NotFound(name, {});
}

}  // namespace kw::ado::detail
