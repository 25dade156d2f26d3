#include "component/option_catalogue_read.h"

#include <exception>
#include <limits>
#include <span>
#include <string>

#include "base/routines.h"
#include "component/option_catalogue.h"
#include "component/sync_options_array.h"
#include "db/ado_utility.h"
#include "diag/routine_stack.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/ado/types.h"
#include "platform/automation/error.h"
#include "platform/registry/reg_value.h"
#include "util/registry_access.h"

namespace kor {

namespace {

template <typename Entry, typename Column>
void ReadRows(kw::ado::Recordset& rows, std::span<const Column> columns, std::vector<Entry>& list,
              std::int32_t& count, ResumeNext& next) {
    if (rows.Eof()) {
        list.clear();
        count = 0;
        return;
    }
    // The row counter is a 16-bit number, as the editor's positions are.
    std::int32_t counter = 0;
    while (!rows.Eof()) {
        if (counter == std::numeric_limits<std::int16_t>::max()) {
            list.resize(static_cast<std::size_t>(counter));
            count = counter;
            kw::Raise(kw::err::Overflow);
        }
        ++counter;
        if (list.size() < static_cast<std::size_t>(counter)) {
            list.resize(static_cast<std::size_t>(counter));
        }
        Entry& entry = list[static_cast<std::size_t>(counter - 1)];
        kw::ado::Fields& fields = rows.Fields();
        for (const Column& column : columns) {
            // Columns convert without error nearly always, so only a failing one becomes a
            // reported statement of its own, raising the error it met.
            try {
                column.set(entry, fields.Item(column.name).Value());
            } catch (...) {
                const std::exception_ptr failure = std::current_exception();
                next([&] { std::rethrow_exception(failure); });
            }
        }
        rows.MoveNext();
    }
    list.resize(static_cast<std::size_t>(counter));
    count = counter;
}

// A whole table opened for reading: forward-only, read-only, 50 rows per fetch, the table itself
// rather than a statement. Closed when the holder goes out of scope.
class TableReader {
  public:
    // Opened through the database object, so the read is traced, counted and closed like every
    // other recordset of the component.
    TableReader(KORAdoUtility& database, std::string_view table) : database_(database) {
        rows_ = database_.AdoOpenRecordset(table, kw::ado::adOpenForwardOnly, 0,
                                           kw::ado::adLockReadOnly, 50, kw::ado::adCmdTableDirect);
    }
    ~TableReader() {
        try {
            database_.AdoCloseRecordset(rows_);
        } catch (...) {
            // Closing a recordset that failed is not a second error.
        }
    }
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    kw::ado::Recordset& rows() { return *rows_; }

  private:
    KORAdoUtility& database_;
    std::shared_ptr<kw::ado::Recordset> rows_;
};

// A registry text read through the registry-access component: true when it is not empty.
std::int16_t TextIsSet(RegistryAccess& access, std::string_view key, std::string_view value) {
    std::string text;
    std::int32_t status = 0;
    access.ReadString(kw::HKEY_LOCAL_MACHINE, key, value, text, status);
    return ToBoolean16(!text.empty());
}

}  // namespace

void ReadPriorityRows(kw::ado::Recordset& rows, std::vector<PriorityDefinition>& list,
                      std::int32_t& count, ResumeNext& next) {
    ReadRows(rows, PriorityColumns(), list, count, next);
}

void ReadFtpProfileRows(kw::ado::Recordset& rows, std::vector<FtpProfile>& list,
                        std::int32_t& count, ResumeNext& next) {
    ReadRows(rows, FtpProfileColumns(), list, count, next);
}

void ReadProperties(OptionsState& state, KORAdoUtility& database, bool reset) {
    RoutineGuard routine("SyncOptions.ReadProperties");
    ResumeNext next(ReportOptionsRoutineError);
    OptionRecord& stored = state.StoredOptions;

    // The option array: from the registry on first use in the process only.
    next([&] {
        if (SyncOptions().isEmpty()) SyncOptionsGet();
    });

    // The component's own trace, as the per-user "DebugLog" asks.
    next([&] { OpenTraceFromDebugLog(SyncOptions().array()[kDebugLogElement]); });

    // The scheduler's logon entry.
    RegistryAccess access;
    next([&] { stored.SchedulerAtLogon = TextIsSet(access, kRunKeyPath, kRunValueName); });

    // The control items, each with its typed default.
    for (const ControlItem& item : ControlItems()) {
        next([&] {
            item.field.set(stored,
                           database.AdoControlValueGet(item.itemName, item.defaultValue.value()));
        });
    }

    // The two lists.
    next([&] {
        TableReader table(database, kPriorityTable);
        ReadPriorityRows(table.rows(), stored.Priorities, stored.PriorityCount, next);
    });
    next([&] {
        TableReader table(database, kFtpProfileTable);
        ReadFtpProfileRows(table.rows(), stored.FtpProfiles, stored.FtpProfileCount, next);
    });

    // The synchronisation service exists only on the NT family.
    next([&] {
        if (KOR_IsWinNT() != 0) {
            stored.ServiceInstalled = TextIsSet(access, kServiceKeyPath, kServiceDisplayNameValue);
        }
    });

    if (reset) {
        next([&] { state.EditedSyncOptions = SyncOptions(); });
        next([&] { CopyOptionRecord(stored, state.EditedOptions); });
    }
}

}  // namespace kor
