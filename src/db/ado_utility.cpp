// KORAdoUtility: construction and the statistics report, the shared database object, the dialect,
// names and folders, nested transactions and SQL text templating.
#include "db/ado_utility.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/routines.h"
#include "db/control_value_table.h"
#include "diag/error_record.h"
#include "diag/routine_stack.h"
#include "diag/text_util.h"
#include "diag/trace_log.h"
#include "locale/catalogue.h"
#include "platform/ado/recordset.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"
#include "platform/automation/format.h"
#include "platform/registry/reg_value.h"
#include "platform/registry/secrets.h"
#include "util/registry_access.h"

namespace kor {
namespace {

// A cipher key from the machine settings, or the built-in value when the setting is absent or
// empty.
std::string CipherKeySetting(std::string_view valueName, std::string_view builtIn) {
    std::string text;
    const kw::RegStatus status = kw::RegReadSecret(kCipherSettingsKey, valueName, text);
    return status == 0 && !text.empty() ? text : std::string(builtIn);
}

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/' || c == ':';
}

// The folder part of a file path, with its trailing separator ("" when there is none).
std::string FolderPart(std::string_view path) {
    std::size_t i = path.size();
    while (i > 0 && !IsPathSeparator(path[i - 1])) --i;
    return std::string(path.substr(0, i));
}

// The file-name part: the text after the last backslash, "/" or drive colon.
std::string_view FileNamePart(std::string_view path) {
    std::size_t i = path.size();
    while (i > 0 && !IsPathSeparator(path[i - 1])) --i;
    return path.substr(i);
}

// Start indexes of the code points of a UTF-8 text, plus its length at the end. A byte that does
// not continue a sequence starts a code point, so no sequence is ever cut, even in broken text.
std::vector<std::size_t> CodePointStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    starts.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || i == 0) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

}  // namespace

AdoTiming::AdoTiming()
    : wallClock([] { return kw::Now(); }),
      pause([](std::int32_t ms) { KOR_Wait(ms); }),
      pumpPending([] { KOR_Wait(0); }),
      timer([] { return KOR_TimerValue(); }) {}

KORAdoUtility::KORAdoUtility()
    : adoKeyUserId_(CipherKeySetting(kCipherKeyUserIdValue, kDefaultKeyUserId)),
      adoKeyPassword_(CipherKeySetting(kCipherKeyPasswordValue, kDefaultKeyPassword)),
      lockRetry_(timing_),
      controlValues_(std::make_unique<AdoControlValueTable>(*this)) {}

KORAdoUtility::~KORAdoUtility() {
    WriteStatisticsReport();
}

void KORAdoUtility::WriteStatisticsReport() noexcept {
    try {
        const std::vector<std::string> lines = statistics_.ReportLines();
        adoConnection_.reset();  // released, not closed: the connection may be the host's
        for (const std::string& line : lines) TraceLine(line);
    } catch (...) {
        // The report is best effort: an instance always ends quietly.
    }
}

void KORAdoUtility::TraceLine(std::string_view text) const {
    KOR_TraceWrite(text, true);
}

// ---- Shared database object ----

namespace {
std::shared_ptr<KORAdoUtility>& SharedSlot() {
    static std::shared_ptr<KORAdoUtility> slot;
    return slot;
}
}  // namespace

const std::shared_ptr<KORAdoUtility>& SharedDatabase() {
    return SharedSlot();
}

void SetSharedDatabase(std::shared_ptr<KORAdoUtility> database) {
    // Swap first, so the old object's report runs after the new one is in place.
    std::shared_ptr<KORAdoUtility> old = std::exchange(SharedSlot(), std::move(database));
    old.reset();
}

void KORAdoUtility::SetADOConnection(ConnectionPtr connection) {
    // The levels counted belong to the transaction of the connection handed over before.
    if (connection != adoConnection_) {
        adoTransNestLevel_ = 0;
        inUnitOfWork_ = false;
    }
    adoConnection_ = std::move(connection);
}

// ---- Dialect ----

kw::ado::Connection* KORAdoUtility::OpenConnection() const {
    if (!adoConnection_ || adoConnection_->State() == kw::ado::adStateClosed) return nullptr;
    return adoConnection_.get();
}

std::string KORAdoUtility::ConnectionProperty(std::string_view name) const {
    kw::ado::Connection* c = OpenConnection();
    if (!c || !c->Properties().Has(name)) return {};
    const kw::Variant& v = c->Properties().Item(name).Value();
    return v.isNull() ? std::string() : v.toString();
}

AdoDialect KORAdoUtility::Dialect() const {
    return DialectFromDbmsName(ConnectionProperty("DBMS Name"));
}

std::int16_t KORAdoUtility::AdoIsJet() const {
    return Dialect() == AdoDialect::Jet ? -1 : 0;
}
std::int16_t KORAdoUtility::AdoIsSqlServer() const {
    return Dialect() == AdoDialect::SqlServer ? -1 : 0;
}
std::int16_t KORAdoUtility::AdoIsOracle() const {
    return Dialect() == AdoDialect::Oracle ? -1 : 0;
}
std::int16_t KORAdoUtility::AdoIsSQLite() const {
    return Dialect() == AdoDialect::SQLite ? -1 : 0;
}
std::int16_t KORAdoUtility::AdoIsPostgreSQL() const {
    return Dialect() == AdoDialect::PostgreSQL ? -1 : 0;
}

// ---- Names and folders ----
// Jet and SQLite keep the database in one file named by "Data Source"; the server dialects name
// it by the connection's default database and the server.

std::string KORAdoUtility::AdoDatabaseName() const {
    kw::ado::Connection* c = OpenConnection();
    if (!c) return {};
    switch (Dialect()) {
        case AdoDialect::Jet: {
            // A three-letter extension with its dot.
            const std::string source = ConnectionProperty("Data Source");
            const std::string_view file = FileNamePart(source);
            const std::size_t n = CodePointCount(file);
            return n > 4 ? FirstCodePoints(file, n - 4) : std::string();
        }
        case AdoDialect::SQLite: {
            const std::string source = ConnectionProperty("Data Source");
            const std::string_view file = FileNamePart(source);
            const std::size_t dot = file.rfind('.');
            return std::string(dot == std::string_view::npos || dot == 0 ? file
                                                                         : file.substr(0, dot));
        }
        default:
            return c->DefaultDatabase();
    }
}

std::string KORAdoUtility::AdoDatabasePath() const {
    kw::ado::Connection* c = OpenConnection();
    if (!c) return {};
    switch (Dialect()) {
        case AdoDialect::Jet:
        case AdoDialect::SQLite:
            return ConnectionProperty("Data Source");
        default:
            return KOR_Message(2046, c->DefaultDatabase(), ConnectionProperty("Server Name"));
    }
}

std::string KORAdoUtility::AdoSysDatabasePath() const {
    if (!OpenConnection() || Dialect() != AdoDialect::Jet) return {};
    return ConnectionProperty("Jet OLEDB:System Database");
}

std::string KORAdoUtility::AdoLockPath() {
    if (!OpenConnection())
        kw::Raise(91, "KORAdoUtility.AdoLockPath",
                  "Object variable or With block variable not set");
    const AdoDialect dialect = Dialect();
    if (dialect == AdoDialect::Jet) return FolderPart(ConnectionProperty("Data Source"));
    if (dialect == AdoDialect::SQLite) {
        const std::string folder = FolderPart(ConnectionProperty("Data Source"));
        // A file named without a folder lies in the current folder.
        return folder.empty() ? std::string("./") : folder;
    }
    const std::string builtIn = ComponentFolder() + "/";
    std::string folder = AdoControlValueGet("LockFolder", kw::Variant(builtIn)).toString();
    if (folder.empty()) folder = builtIn;  // an empty setting would name the root folder
    return KOR_AddSeparator(folder, "/");
}

// ---- Control-value table ----

kw::Variant KORAdoUtility::AdoControlValueGet(std::string_view ItemName,
                                              const kw::Variant& DefaultValue) {
    return controlValues_->Get(ItemName, DefaultValue);
}

std::int16_t KORAdoUtility::AdoControlValueSet(std::string_view ItemName,
                                               const kw::Variant& NewValue,
                                               kw::Variant* OriginalValue,
                                               std::string_view NetUserId) {
    return controlValues_->Set(ItemName, NewValue, OriginalValue, NetUserId);
}

std::int32_t KORAdoUtility::AdoControlNumIncrement(std::string_view ItemName,
                                                   std::int32_t Increment) {
    return controlValues_->NumIncrement(ItemName, Increment);
}

kw::Currency KORAdoUtility::AdoControlNumIncrCur(std::string_view ItemName,
                                                 std::int32_t Increment) {
    return controlValues_->NumIncrCur(ItemName, Increment);
}

// ---- Transactions ----
// The connection keeps one transaction; the class counts the levels nested on top of it.

void KORAdoUtility::AdoBeginTrans() {
    TraceLine("AdoBeginTrans");
    if (adoTransNestLevel_ + 1 == 1) {
        if (!adoConnection_)
            kw::Raise(91, "KORAdoUtility.AdoBeginTrans",
                      "Object variable or With block variable not set");
        // The level counts only once the transaction really began, so that a failed begin does
        // not leave later work outside any transaction while the count says otherwise.
        adoConnection_->BeginTrans();
        adoTransStartTime_ = timing_.wallClock();
        adoTransMaxTime_ =
            kw::FromMilliseconds(kw::ToMilliseconds(adoTransStartTime_) + timing_.transMaxMs);
    }
    ++adoTransNestLevel_;
}

void KORAdoUtility::AdoCommitTrans(bool CommitAll) {
    TraceLine("AdoCommitTrans");
    if (adoTransNestLevel_ == 0) return;
    try {
        KOR_ErrClear();
        lastErrorMeaning_ = kw::ado::ErrorMeaning::Other;
        if (adoConnection_) adoConnection_->Errors().Clear();
        do {
            if (adoTransNestLevel_ == 1) {
                if (!adoConnection_)
                    kw::Raise(91, "KORAdoUtility.AdoCommitTrans",
                              "Object variable or With block variable not set");
                adoConnection_->CommitTrans();
            }
            --adoTransNestLevel_;
        } while (CommitAll && adoTransNestLevel_ > 0);
    } catch (const std::exception& e) {
        kw::CurrentError().Catch(e);
        AdoErrAttach();
        if (adoTransNestLevel_ > 0) --adoTransNestLevel_;
        KOR_ErrRaiseAgain();
    }
}

void KORAdoUtility::AdoRollback() {
    TraceLine("AdoRollback");
    if (adoTransNestLevel_ <= 0) return;
    try {
        if (adoConnection_) adoConnection_->RollbackTrans();
    } catch (...) {
    }
    --adoTransNestLevel_;
    if (adoTransNestLevel_ > 0) {
        // The rollback undid the outer levels' work too; they go on in a fresh transaction so
        // that their own commit or rollback still finds one.
        try {
            if (adoConnection_) adoConnection_->BeginTrans();
        } catch (...) {
        }
    }
}

void KORAdoUtility::AdoRunInTransaction(const std::function<void()>& UnitOfWork) {
    // Ends every level above `level`, keeping the error being raised.
    const auto rollBackTo = [this](std::int32_t level) {
        const ErrorRecord kept = LastError();
        while (adoTransNestLevel_ > level) AdoRollback();
        LastError() = kept;
    };
    if (adoTransNestLevel_ > 0) {
        // One more level of the caller's transaction: only its owner can start it again.
        const std::int32_t outer = adoTransNestLevel_;
        AdoBeginTrans();
        try {
            UnitOfWork();
            AdoCommitTrans();
        } catch (...) {
            rollBackTo(outer);
            throw;
        }
        return;
    }
    // The unit runs as if alone: a transaction that commits meanwhile cannot change what the
    // unit read or wrote under it (a delete missing rows inserted meanwhile, a key taken
    // meanwhile); that ends the unit as a conflict instead, and it starts again and sees it.
    struct SerializableScope {
        ConnectionPtr connection;
        std::int32_t before = kw::ado::adXactReadCommitted;
        explicit SerializableScope(ConnectionPtr c) : connection(std::move(c)) {
            if (!connection) return;
            before = connection->IsolationLevel();
            connection->SetIsolationLevel(kw::ado::adXactSerializable);
        }
        ~SerializableScope() {
            if (connection) connection->SetIsolationLevel(before);
        }
    } serializable(adoConnection_);
    const FixedMs stopTime = lockRetry_.WindowEndFromNow();
    for (;;) {
        AdoBeginTrans();
        inUnitOfWork_ = true;
        unitMetConflict_ = false;
        try {
            UnitOfWork();
            AdoCommitTrans();
            inUnitOfWork_ = false;
            return;
        } catch (...) {
            inUnitOfWork_ = false;
            rollBackTo(0);
            if (!unitMetConflict_) throw;
            const FixedMs now = Now();
            if (now >= stopTime) {
                TraceLine("Retry time interval has expired. KOR_TimerValue=" + FixedMsText(now) +
                          ", AdoRetryStopTime=" + FixedMsText(stopTime));
                throw;
            }
            AdoStatistics::Add(statistics_.lockRetries, 1);
            TraceLine("Retrying the transaction after error=" + std::to_string(adoErrorState_) +
                      ", " + LastError().description);
            AdoRetryPause();
        }
    }
}

// ---- SQL text templating ----

std::string KORAdoUtility::FormatSQLCommands(const std::string& CompleteString,
                                             const kw::Variant& Params,
                                             bool ForStoredProcedure) const {
    return FormatSqlTemplate(CompleteString, Params, ForStoredProcedure, Dialect());
}

std::string KORAdoUtility::AdoSQLDateTime(kw::Date DateAndTime, bool ForceTime,
                                          bool ForParam) const {
    return SqlDateTimeLiteral(DateAndTime, ForceTime, ForParam, Dialect());
}

std::string KORAdoUtility::SqlLike(std::string_view InputString) {
    return ReplaceAll(ReplaceAll(InputString, "*", "%"), "?", "_");
}

std::string KORAdoUtility::SqlRemoveLikeCharacters(std::string_view InputString) {
    std::string out;
    out.reserve(InputString.size() + 8);
    for (char c : InputString) {
        if (c == '[' || c == '_' || c == '%') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

void KORAdoUtility::AdoSplitString(std::string_view InString, std::string& OutString1,
                                   std::string& OutString2, std::string& OutString3,
                                   std::string& OutString4, kw::ado::Field* OutField1,
                                   kw::ado::Field* OutField2, kw::ado::Field* OutField3,
                                   kw::ado::Field* OutField4) {
    const std::size_t width = static_cast<std::size_t>(AdoMaxTextLength());
    const std::vector<std::size_t> starts = CodePointStarts(InString);
    const std::size_t count = starts.size() - 1;
    auto part = [&](std::size_t index) {
        const std::size_t first = index * width;
        if (first >= count) return std::string();
        const std::size_t last = std::min(count, first + width);
        return std::string(InString.substr(starts[first], starts[last] - starts[first]));
    };
    OutString1 = part(0);
    OutString2 = part(1);
    OutString3 = part(2);
    OutString4 = part(3);
    if (OutField1) {
        OutField1->SetValue(kw::Variant(OutString1));
        if (OutField2) OutField2->SetValue(kw::Variant(OutString2));
        if (OutField3) OutField3->SetValue(kw::Variant(OutString3));
        if (OutField4) OutField4->SetValue(kw::Variant(OutString4));
    }
}

}  // namespace kor
