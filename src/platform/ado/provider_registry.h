// The registry of database providers: which library opens a session for the Provider operand of a
// connection string. Each provider is a library of its own that hands the registry one
// ProviderFactory, as SOCI keeps its backends:
//  - SQLite, the embedded product database, is linked into kw_ado and always there;
//  - PostgreSQL is a plugin (libkw_ado_postgres.so) loaded the first time a connection string
//    names it, so that a program using only the embedded database never loads libpq and the
//    Kerberos, LDAP and TLS libraries it pulls in.
// Internal to kw_ado and its providers.
//
// Promises:
//  - FindProvider takes each provider's names without regard to case ("SQLite", "SQLite3";
//    "PostgreSQL", "Postgres"). For any other name, and for a plugin that is missing, cannot be
//    loaded, lacks the entry point or was built against another version of this interface, it
//    raises errnum::ProviderNotFound (3706) with the reason in the text; nothing of a failed load
//    stays behind, and the next call tries again.
//  - A plugin is looked for only in the folder of the file that holds kw_ado (build/lib in the
//    build tree, <prefix>/lib/keelwise installed) and opened by its absolute path: never through
//    LD_LIBRARY_PATH, the loader's search path or the working directory, so that nobody can slip a
//    library of his own into a program by setting those.
//  - A plugin once loaded stays loaded (its sessions run its code) and is not opened again.
//  - Safe to call from several threads at once.
#pragma once

#include <memory>
#include <string_view>

#include "platform/ado/connection_string.h"
#include "platform/ado/errors.h"
#include "platform/ado/provider.h"

namespace kw::ado::detail {

// Raised by a provider's open on failure, with the reason left in `errors`.
using OpenSessionFn = std::unique_ptr<Session> (*)(const ConnectionString& cs, Errors& errors,
                                                   const OpenOptions& options);

// Changes whenever Session, ProviderFactory or anything else a plugin shares with kw_ado changes
// shape, so that a plugin built against another version is refused instead of run.
inline constexpr int kProviderInterfaceVersion = 1;

struct ProviderFactory {
    int interfaceVersion;  // kProviderInterfaceVersion of the headers the provider was built with
    const char* name;      // the provider's name ("SQLite", "PostgreSQL")
    OpenSessionFn open;
};

// Every plugin exports this function (extern "C"), returning its factory.
using ProviderEntryFn = const ProviderFactory* (*)();
inline constexpr const char* kProviderEntryPoint = "keelwise_ado_provider";

const ProviderFactory& FindProvider(std::string_view name);

}  // namespace kw::ado::detail
