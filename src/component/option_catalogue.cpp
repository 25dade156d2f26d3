/*
 * Holds the constant tables that connect stored options to their C++ records: the option record's
 * fields, the control-table items with their defaults, the priority and FTP profile columns, and
 * the 29-element per-user option array with its read and write orders. Each field is a name, a
 * FieldType and getter and setter function pointers, generated at compile time from a pointer to
 * member. Reading or writing a row therefore needs no per-field code. Callers reach the tables
 * only through the span and Find functions at the end. Name lookups give null when a name is
 * absent, and SyncOptionSlotAt raises for an index outside the array bounds.
 */
#include "component/option_catalogue.h"

#include <array>
#include <type_traits>

#include "platform/automation/error.h"

#ifndef KOR_VERSION_MAJOR
// Used when the build defines no version; MachineOptionsKeyPath then ends in "\4.1".
#define KOR_VERSION_MAJOR 4
#endif
#ifndef KOR_VERSION_MINOR
#define KOR_VERSION_MINOR 1
#endif

namespace kor {

std::int32_t ComponentMajorVersion() {
    return KOR_VERSION_MAJOR;
}

std::int32_t ComponentMinorVersion() {
    return KOR_VERSION_MINOR;
}

// Example: with the fallback version the path is kProductRegistryKey, a backslash, then "4.1",
// built from the two version functions.
std::string MachineOptionsKeyPath() {
    return std::string(kProductRegistryKey) + "\\" + std::to_string(ComponentMajorVersion()) + "." +
           std::to_string(ComponentMinorVersion());
}

// The tag decides how number is read. Integer narrows it to 16 bits, Boolean is true for any
// nonzero number, and Date takes it as whole days, so DateDays(0) gives day 0. An unknown tag
// gives an empty Variant.
kw::Variant TypedValue::value() const {
    switch (type) {
        case kw::VarType::Integer:
            return kw::Variant(static_cast<std::int16_t>(number));
        case kw::VarType::Long:
            return kw::Variant(number);
        case kw::VarType::Boolean:
            return kw::Variant(number != 0);
        case kw::VarType::Date:
            return kw::Variant(kw::Date{static_cast<double>(number)});
        case kw::VarType::String:
            return kw::Variant(std::string(text));
        default:
            return kw::Variant();
    }
}

namespace {

// ---- Accessors built from pointers to members ----

template <typename>
struct MemberOf;
// Splits a pointer to member T R::* into its record type R and field type T, so Field and its
// helpers can be instantiated from the member alone.
template <typename R, typename T>
struct MemberOf<T R::*> {
    using Record = R;
    using Value = T;
};

// Boolean fields are 16-bit numbers, and any nonzero value reads back as true: a stored 1 or -1
// both give a true Variant.
template <auto Member, FieldType Type>
kw::Variant GetMember(const typename MemberOf<decltype(Member)>::Record& record) {
    const auto& value = record.*Member;
    if constexpr (Type == FieldType::Boolean) {
        return kw::Variant(value != 0);
    } else {
        return kw::Variant(value);
    }
}

template <auto Member, FieldType Type>
void SetMember(typename MemberOf<decltype(Member)>::Record& record, const kw::Variant& value) {
    using Value = typename MemberOf<decltype(Member)>::Value;
    // Convert first, so that a failing conversion leaves the field untouched.
    if constexpr (Type == FieldType::Boolean) {
        // Each branch checks at compile time that the member's C++ type matches the FieldType, so
        // a table row with the wrong type fails to build.
        static_assert(std::is_same_v<Value, std::int16_t>);
        record.*Member = ToBoolean16(value.toBool());
    } else if constexpr (Type == FieldType::Integer) {
        static_assert(std::is_same_v<Value, std::int16_t>);
        record.*Member = value.toInteger();
    } else if constexpr (Type == FieldType::Long) {
        static_assert(std::is_same_v<Value, std::int32_t>);
        record.*Member = value.toLong();
    } else if constexpr (Type == FieldType::Date) {
        static_assert(std::is_same_v<Value, kw::Date>);
        record.*Member = value.toDate();
    } else {
        static_assert(Type == FieldType::String && std::is_same_v<Value, std::string>);
        record.*Member = value.toString();
    }
}

// Each member and type pair gets its own getter and setter instance. Every row therefore holds
// plain function pointers, and the tables can be constexpr.
template <auto Member, FieldType Type>
constexpr FieldAccess<typename MemberOf<decltype(Member)>::Record> Field(std::string_view name) {
    return {name, Type, &GetMember<Member, Type>, &SetMember<Member, Type>};
}

// A date that a row may lack: NULL is read as no date (day 0) instead of failing the conversion.
template <auto Member>
void SetDateOrNone(typename MemberOf<decltype(Member)>::Record& record, const kw::Variant& value) {
    static_assert(std::is_same_v<typename MemberOf<decltype(Member)>::Value, kw::Date>);
    record.*Member = value.isNull() ? kw::Date{} : value.toDate();
}

template <auto Member>
constexpr FieldAccess<typename MemberOf<decltype(Member)>::Record> OptionalDateField(
    std::string_view name) {
    // Only the setter differs from a plain date field; a stored day 0 reads back as an ordinary
    // date.
    return {name, FieldType::Date, &GetMember<Member, FieldType::Date>, &SetDateOrNone<Member>};
}

// AlertOnMissed has no member of its own: it is the kAlertOnMissed bit of Flags, marked FlagBit in
// its field.
kw::Variant GetAlertOnMissed(const OptionRecord& record) {
    return kw::Variant((record.Flags & kAlertOnMissed) != 0);
}

// Only that bit changes; the other Flags bits keep their values.
void SetAlertOnMissed(OptionRecord& record, const kw::Variant& value) {
    if (value.toBool()) {
        record.Flags |= kAlertOnMissed;
    } else {
        record.Flags &= ~kAlertOnMissed;
    }
}

using FT = FieldType;
using R = OptionRecord;

// ---- Fields of the option record kept in KOR_Control ----

constexpr OptionField kMaxJobs = Field<&R::MaxJobs, FT::Long>("MaxJobs");
constexpr OptionField kRunMissedJobs = Field<&R::RunMissedJobs, FT::Long>("RunMissedJobs");
constexpr OptionField kRunMissedJobsMax = Field<&R::RunMissedJobsMax, FT::Long>("RunMissedJobsMax");
constexpr OptionField kJobLogLevel = Field<&R::JobLogLevel, FT::Long>("JobLogLevel");
constexpr OptionField kNTLogLevel = Field<&R::NTLogLevel, FT::Long>("NTLogLevel");
constexpr OptionField kPurgeLogInterval = Field<&R::PurgeLogInterval, FT::Long>("PurgeLogInterval");
constexpr OptionField kOneHrDifferential =
    Field<&R::OneHrDifferential, FT::Boolean>("OneHrDifferential");
constexpr OptionField kHoldJobs = Field<&R::HoldJobs, FT::Boolean>("HoldJobs");
constexpr OptionField kAlertName = Field<&R::AlertName, FT::String>("AlertName");
constexpr OptionField kAlertThreshold = Field<&R::AlertThreshold, FT::Integer>("AlertThreshold");
constexpr OptionField kAlertOnMissedField{"AlertOnMissed", FT::FlagBit, &GetAlertOnMissed,
                                          &SetAlertOnMissed};
constexpr OptionField kDefaultPriorityId =
    Field<&R::DefaultPriorityId, FT::Long>("DefaultPriorityId");
constexpr OptionField kFileSyncTrace = Field<&R::FileSyncTrace, FT::Long>("FileSyncTrace");
constexpr OptionField kSchedTrace = Field<&R::SchedTrace, FT::Long>("SchedTrace");

// FindOptionField searches this array, and kControlItems refers to the same constants.
constexpr std::array kOptionFields{
    kMaxJobs,       kRunMissedJobs,    kRunMissedJobsMax,   kJobLogLevel,
    kNTLogLevel,    kPurgeLogInterval, kOneHrDifferential,  kHoldJobs,
    kAlertName,     kAlertThreshold,   kAlertOnMissedField, kDefaultPriorityId,
    kFileSyncTrace, kSchedTrace,
};

// ---- The control items, in reading order ----
// The default's type chooses the column (16-bit, 32-bit and Boolean: IntegerValue; text:
// StringValue) and the type of what comes back; the field converts it to its own type
// ("AlertThreshold" is read as a 32-bit number and kept as a 16-bit one).

using TV = TypedValue;
// Pairs each control-table item name with its default and the record field it fills. The item name
// can differ from the field name, as "1HrDifferential" fills OneHrDifferential. Narrow defaults go
// into wider fields: DefaultPriorityId has a 16-bit default of 2 and is kept as a 32-bit number.
constexpr std::array kControlItems{
    ControlItem{"MaxJobs", TV::Long(7), kMaxJobs},
    ControlItem{"RunMissedJobs", TV::Integer(0), kRunMissedJobs},
    ControlItem{"RunMissedJobsMax", TV::Integer(30), kRunMissedJobsMax},
    ControlItem{"HoldJobs", TV::Boolean(false), kHoldJobs},
    ControlItem{"JobLogLevel", TV::Long(10), kJobLogLevel},
    ControlItem{"NTLogLevel", TV::Long(70), kNTLogLevel},
    ControlItem{"PurgeLogInterval", TV::Integer(14), kPurgeLogInterval},
    ControlItem{"1HrDifferential", TV::Boolean(true), kOneHrDifferential},
    ControlItem{"AlertName", TV::String(""), kAlertName},
    ControlItem{"AlertThreshold", TV::Long(50), kAlertThreshold},
    ControlItem{"FileSyncTrace", TV::Integer(0), kFileSyncTrace},
    ControlItem{"SchedTrace", TV::Integer(0), kSchedTrace},
    ControlItem{"AlertOnMissed", TV::Boolean(false), kAlertOnMissedField},
    ControlItem{"DefaultPriorityId", TV::Integer(2), kDefaultPriorityId},
};

// ---- Columns of the two tables, in reading order ----

using P = PriorityDefinition;
// FindPriorityColumn compares these names exactly, case included. EventDelay is kept as a Date,
// and UseQOS as a 16-bit number like every Boolean field.
constexpr std::array kPriorityColumns{
    Field<&P::PriorityID, FT::Long>("PriorityID"),
    Field<&P::PriorityName, FT::String>("PriorityName"),
    Field<&P::TaskPriority, FT::Long>("TaskPriority"),
    Field<&P::EventDelay, FT::Date>("EventDelay"),
    Field<&P::MaxNetLoad, FT::Integer>("MaxNetLoad"),
    Field<&P::UseQOS, FT::Boolean>("UseQOS"),
    Field<&P::TokenRate, FT::Long>("TokenRate"),
    Field<&P::TokenBucketSize, FT::Long>("TokenBucketSize"),
    Field<&P::PeakBandwidth, FT::Long>("PeakBandwidth"),
    Field<&P::Latency, FT::Long>("Latency"),
    Field<&P::DelayVariation, FT::Long>("DelayVariation"),
    Field<&P::ServiceType, FT::Long>("ServiceType"),
    Field<&P::MaxSduSize, FT::Long>("MaxSduSize"),
    Field<&P::MinPolicedSize, FT::Long>("MinPolicedSize"),
    // Rows that other programs wrote may carry no stamp of their last change.
    OptionalDateField<&P::LastAlter>("LastAlter"),
    Field<&P::LastAlterUser, FT::String>("LastAlterUser"),
    Field<&P::Flags, FT::Long>("Flags"),
};

using F = FtpProfile;
// Read in this order. Passive is a Boolean and so is kept as a 16-bit number, which the setter's
// static_assert requires.
constexpr std::array kFtpProfileColumns{
    Field<&F::FtpProfileId, FT::Long>("FtpProfileId"),
    Field<&F::ProfileName, FT::String>("ProfileName"),
    Field<&F::AccessMethod, FT::Long>("AccessMethod"),
    Field<&F::ProxyName, FT::String>("ProxyName"),
    Field<&F::LocalPort, FT::Long>("LocalPort"),
    Field<&F::RemotePort, FT::Long>("RemotePort"),
    Field<&F::Passive, FT::Boolean>("Passive"),
    Field<&F::UserIdDelimiter, FT::String>("UserIdDelimiter"),
    Field<&F::PortDelimiter, FT::String>("PortDelimiter"),
    Field<&F::ProxyBypass, FT::String>("ProxyBypass"),
    Field<&F::Flags, FT::Long>("Flags"),
};

// ---- The option array ----
// Index, name read, name written, initial value, kept at reset?, after-reset value, writer, store.
// Elements without names are carried unchanged for the product's other programs.

constexpr bool kKept = true;
// Every kKept row gives kNone as its after-reset value, and every kReset row gives a value that
// the reset puts in.
constexpr bool kReset = false;
constexpr TV kNone{};
using SW = SlotWriter;
using SS = SlotStore;

// Every element with a read name is read, and every SyncOptionsSave element is written. The
// unnamed elements have writer None and are only carried. Each element is stored as a DWORD except
// "DefaultTime" and "UseEnd", which are text. ShowProgress is written by SaveChanges and UseEnd
// has no write name, so both are read but missing from kWriteOrder.
constexpr std::array kSlots{
    SyncOptionSlot{0, "DebugLog", "DebugLog", TV::Long(0), kKept, kNone, SW::SyncOptionsSave,
                   SS::Dword},
    SyncOptionSlot{1, "", "", TV::String(""), kKept, kNone, SW::None, SS::Dword},
    SyncOptionSlot{2, "", "", TV::String(""), kKept, kNone, SW::None, SS::Dword},
    SyncOptionSlot{3, "", "", TV::Boolean(false), kKept, kNone, SW::None, SS::Dword},
    SyncOptionSlot{4, "", "", TV::String(""), kKept, kNone, SW::None, SS::Dword},
    SyncOptionSlot{5, "", "", TV::Integer(0), kKept, kNone, SW::None, SS::Dword},
    SyncOptionSlot{6, "", "", TV::Integer(0), kKept, kNone, SW::None, SS::Dword},
    SyncOptionSlot{7, "UNCPaths", "UNCPaths", TV::Boolean(true), kReset, TV::Boolean(true),
                   SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{8, "ConfirmDelete", "ConfirmDelete", TV::Boolean(true), kReset,
                   TV::Boolean(true), SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{9, "ConfirmCancel", "ConfirmCancel", TV::Boolean(true), kReset,
                   TV::Boolean(true), SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{10, "", "", TV::Boolean(true), kKept, kNone, SW::None, SS::Dword},
    SyncOptionSlot{11, "SmallButtons", "SmallButtons", TV::Boolean(true), kReset, TV::Boolean(true),
                   SW::SyncOptionsSave, SS::Dword},
    // Created off, switched on by the reset: a user without the value sees small tree icons.
    SyncOptionSlot{12, "SmallTreeIcons", "SmallTreeIcons", TV::Boolean(false), kReset,
                   TV::Boolean(true), SW::SyncOptionsSave, SS::Dword},
    // Read as "Toolbar", written as "ToolBar"; the registry does not tell the two apart.
    SyncOptionSlot{13, "Toolbar", "ToolBar", TV::Boolean(true), kReset, TV::Boolean(true),
                   SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{14, "StatusBar", "StatusBar", TV::Boolean(true), kReset, TV::Boolean(true),
                   SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{15, "RefreshInterval", "RefreshInterval", TV::Integer(0), kReset, TV::Integer(0),
                   SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{16, "LoadScheduler", "LoadScheduler", TV::Boolean(false), kReset,
                   TV::Boolean(false), SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{17, "UnloadScheduler", "UnloadScheduler", TV::Boolean(false), kReset,
                   TV::Boolean(false), SW::SyncOptionsSave, SS::Dword},
    // Not shown by the editor, but read like the others, so that saving writes back what the
    // product's other programs stored instead of the initial 0.
    SyncOptionSlot{18, "DBCompact", "DBCompact", TV::Integer(0), kKept, kNone,
                   SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{19, "DefaultTime", "DefaultTime", TV::DateDays(0), kReset, TV::DateDays(0),
                   SW::SyncOptionsSave, SS::Text},
    SyncOptionSlot{20, "AppIcons", "AppIcons", TV::Boolean(true), kReset, TV::Boolean(true),
                   SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{21, "ShowProgress", "ShowProgress", TV::Boolean(true), kReset, TV::Boolean(true),
                   SW::SaveChanges, SS::Dword},
    // Created as a 16-bit number, a Boolean after the reset; both are stored as 0 or -1.
    SyncOptionSlot{22, "TraceAgentReq", "TraceAgentReq", TV::Integer(0), kReset, TV::Boolean(false),
                   SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{23, "UseEnd", "", TV::String(""), kReset, TV::String(""), SW::None, SS::Text},
    SyncOptionSlot{24, "BeepAfterSync", "BeepAfterSync", TV::Boolean(true), kReset,
                   TV::Boolean(true), SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{25, "PreviewPrompt", "PreviewPrompt", TV::Boolean(true), kReset,
                   TV::Boolean(true), SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{26, "", "", TV::Boolean(false), kKept, kNone, SW::None, SS::Dword},
    SyncOptionSlot{27, "FourPaneView", "FourPaneView", TV::Boolean(true), kReset, TV::Boolean(true),
                   SW::SyncOptionsSave, SS::Dword},
    SyncOptionSlot{28, "", "", TV::Long(0), kKept, kNone, SW::None, SS::Dword},
};

// The table covers the whole array from kSyncOptionsLower to kSyncOptionsUpper, one row per
// element.
static_assert(kSlots.size() == kSyncOptionsUpper - kSyncOptionsLower + 1);
// Each row's index must equal its position, so a row added or dropped in the middle stops the
// build.
static_assert([] {
    for (std::size_t i = 0; i < kSlots.size(); ++i) {
        if (kSlots[i].index != static_cast<std::int32_t>(i)) return false;
    }
    return true;
}());

// The 20 elements with a read name: the 18 written ones plus 21 and 23. Element 19 is read among
// the numbers, but kWriteOrder puts it last.
constexpr std::array<std::int32_t, 20> kReadOrder{7,  8,  9, 11, 12, 13, 14, 15, 16, 17,
                                                  18, 19, 0, 20, 21, 23, 24, 25, 22, 27};
// The numbers first, then "DefaultTime" as text.
constexpr std::array<std::int32_t, 18> kWriteOrder{7,  8,  9, 11, 12, 13, 14, 15, 16,
                                                   17, 18, 0, 20, 24, 25, 22, 27, 19};

// Linear scan comparing names exactly, case included. The first row with the name wins, and null
// means no row has it.
template <typename Access, std::size_t N>
const Access* FindByName(const std::array<Access, N>& table, std::string_view name) {
    for (const Access& a : table) {
        if (a.name == name) return &a;
    }
    return nullptr;
}

}  // namespace

std::span<const OptionField> OptionFields() {
    return kOptionFields;
}

// Searches record field names, not control-item names: "OneHrDifferential" is found here,
// "1HrDifferential" is not.
const OptionField* FindOptionField(std::string_view name) {
    return FindByName(kOptionFields, name);
}

std::span<const ControlItem> ControlItems() {
    return kControlItems;
}

std::span<const PriorityColumn> PriorityColumns() {
    return kPriorityColumns;
}

std::span<const FtpProfileColumn> FtpProfileColumns() {
    return kFtpProfileColumns;
}

const PriorityColumn* FindPriorityColumn(std::string_view name) {
    return FindByName(kPriorityColumns, name);
}

const FtpProfileColumn* FindFtpProfileColumn(std::string_view name) {
    return FindByName(kFtpProfileColumns, name);
}

std::span<const SyncOptionSlot> SyncOptionSlots() {
    return kSlots;
}

// Anything outside kSyncOptionsLower to kSyncOptionsUpper raises SubscriptOutOfRange before the
// table is indexed.
const SyncOptionSlot& SyncOptionSlotAt(std::int32_t index) {
    if (index < kSyncOptionsLower || index > kSyncOptionsUpper)
        kw::Raise(kw::err::SubscriptOutOfRange);
    return kSlots[static_cast<std::size_t>(index - kSyncOptionsLower)];
}

std::span<const std::int32_t> SyncOptionsReadOrder() {
    return kReadOrder;
}

std::span<const std::int32_t> SyncOptionsWriteOrder() {
    return kWriteOrder;
}

}  // namespace kor
