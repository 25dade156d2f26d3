// The option catalogue: every setting of the options editor declared once, as data. Where it is
// stored, its type, its default when it is missing, and the field of the option record or the
// element of the per-user option array it fills. Reading, writing the option array, and the later
// comparing and saving walk these tables instead of repeating the settings in code.
//
// Promises:
//  - Each table row is a plain value; a wrong setting is a one-line fix in option_catalogue.cpp.
//  - Field accessors (OptionField, PriorityColumn, FtpProfileColumn) give the field as a Variant of
//    the setting's own type (Booleans as Boolean Variants, true = -1) and store a Variant into the
//    field converted to the field's type, with the runtime's conversion errors: Overflow (6) for a
//    number out of range, Type mismatch (13) for Null or a value with no conversion. A failed
//    store leaves the field as it was.
//  - The control items come in the order they are read; the array slots in index order 0 to 28,
//    with separate lists of the order the per-user values are read and written in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "component/option_record.h"
#include "platform/automation/variant.h"

namespace kor {

// ---- Where the settings live -------------------------------------------------------------------

inline constexpr std::string_view kProductRegistryKey = "Software\\Quorvane\\Keelwise";
// Per-user options (HKEY_CURRENT_USER): the option array.
inline constexpr std::string_view kOptionsKeyPath = "Software\\Quorvane\\Keelwise\\Options";
// The logon entry of the scheduler (HKEY_LOCAL_MACHINE).
inline constexpr std::string_view kRunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunValueName = "Keelwise Scheduler";
inline constexpr std::string_view kSchedulerProgram = "KORSched.exe";
// The synchronisation service (HKEY_LOCAL_MACHINE): installed when "DisplayName" is not empty.
inline constexpr std::string_view kServiceKeyPath =
    "SYSTEM\\CurrentControlSet\\Services\\VoraRiroice";
inline constexpr std::string_view kServiceDisplayNameValue = "DisplayName";

// The component's version, which names the machine-wide key.
std::int32_t ComponentMajorVersion();
std::int32_t ComponentMinorVersion();
// Machine-wide limits and switches (HKEY_LOCAL_MACHINE):
// Software\Quorvane\Keelwise\<major>.<minor>.
std::string MachineOptionsKeyPath();

inline constexpr std::int32_t kMaxWarnErrorsDefault = 500;
inline constexpr std::int32_t kMaxSevereErrorsDefault = 50;

// ---- Typed defaults ----------------------------------------------------------------------------

// A default value with its type, as a constant table can hold it.
struct TypedValue {
    kw::VarType type = kw::VarType::Empty;
    std::int32_t number = 0;  // Integer, Long, Boolean (-1/0), Date (whole days)
    std::string_view text;    // String

    static constexpr TypedValue Integer(std::int16_t v) { return {kw::VarType::Integer, v, {}}; }
    static constexpr TypedValue Long(std::int32_t v) { return {kw::VarType::Long, v, {}}; }
    static constexpr TypedValue Boolean(bool v) { return {kw::VarType::Boolean, v ? -1 : 0, {}}; }
    static constexpr TypedValue DateDays(std::int32_t days) {
        return {kw::VarType::Date, days, {}};
    }
    static constexpr TypedValue String(std::string_view v) { return {kw::VarType::String, 0, v}; }

    kw::Variant value() const;
};

// ---- Field accessors ---------------------------------------------------------------------------

enum class FieldType { Integer, Long, Boolean, Date, String, FlagBit };

template <typename Record>
struct FieldAccess {
    std::string_view name;  // the field's name, which is also its column's name in the tables
    FieldType type;
    kw::Variant (*get)(const Record&);
    void (*set)(Record&, const kw::Variant&);
};

using OptionField = FieldAccess<OptionRecord>;
using PriorityColumn = FieldAccess<PriorityDefinition>;
using FtpProfileColumn = FieldAccess<FtpProfile>;

// The database-backed fields of the option record that live in KOR_Control ("AlertOnMissed" is
// the FlagBit field: bit kAlertOnMissed of Flags, read and written as a Boolean).
std::span<const OptionField> OptionFields();
// By field name (exact); nullptr when there is none.
const OptionField* FindOptionField(std::string_view name);

// ---- Control items (KOR_Control) ---------------------------------------------------------------

// One named row of KOR_Control read into the stored record. The default's type chooses the column
// and the type of the value read.
struct ControlItem {
    std::string_view itemName;
    TypedValue defaultValue;
    OptionField field;
};

// The items in the order they are read.
std::span<const ControlItem> ControlItems();

// ---- Tables of lists ---------------------------------------------------------------------------

inline constexpr std::string_view kPriorityTable = "PriorityDefinitions";
inline constexpr std::string_view kFtpProfileTable = "FtpProfiles";

// The columns in the order a row is read.
std::span<const PriorityColumn> PriorityColumns();
std::span<const FtpProfileColumn> FtpProfileColumns();
const PriorityColumn* FindPriorityColumn(std::string_view name);
const FtpProfileColumn* FindFtpProfileColumn(std::string_view name);

// ---- The per-user option array -----------------------------------------------------------------

inline constexpr std::int32_t kSyncOptionsLower = 0;
inline constexpr std::int32_t kSyncOptionsUpper = 28;
inline constexpr std::int32_t kDebugLogElement = 0;
inline constexpr std::int32_t kShowProgressElement = 21;
inline constexpr std::int32_t kDefaultTimeElement = 19;

// Who writes an element to the registry.
enum class SlotWriter {
    None,             // carried for the product's other programs, never written here
    SyncOptionsSave,  // written with the whole array
    SaveChanges,      // written by the saving of the editor itself, only when changed
};

// How the value is kept in the registry.
enum class SlotStore { Dword, Text };

struct SyncOptionSlot {
    std::int32_t index;
    std::string_view readName;   // empty: not read
    std::string_view writeName;  // empty: not written
    TypedValue initial;          // when the array is created
    bool keptAtReset;            // true: the reset before reading leaves the element alone
    TypedValue afterReset;       // the default set just before the registry is read
    SlotWriter writer;
    SlotStore store;
};

// Elements 0 to 28, in index order (row i is element i).
std::span<const SyncOptionSlot> SyncOptionSlots();
const SyncOptionSlot& SyncOptionSlotAt(std::int32_t index);
// Element indexes in the order the per-user values are read, and written with the whole array.
std::span<const std::int32_t> SyncOptionsReadOrder();
std::span<const std::int32_t> SyncOptionsWriteOrder();

}  // namespace kor
