#include "component/sync_options_array.h"

#include <optional>
#include <string>

#include "base/routines.h"
#include "common/job_log.h"
#include "component/option_catalogue.h"
#include "component/time_text.h"
#include "diag/error_record.h"
#include "diag/report_and_continue.h"
#include "diag/routine_stack.h"
#include "diag/trace_log.h"
#include "locale/locale_settings.h"
#include "platform/automation/error.h"
#include "platform/registry/registry.h"
#include "util/registry_access.h"

namespace kor {

namespace {

struct SyncCommonState {
    kw::Variant syncOptions;
    std::int32_t maxWarnErrors = kMaxWarnErrorsDefault;
    std::int32_t maxSevereErrors = kMaxSevereErrorsDefault;
    std::int16_t changeJournal = kFalse;
    bool traceMemory = false;
};

SyncCommonState& State() {
    static SyncCommonState state;
    return state;
}

// The text "DefaultTime" is stored as: the time of day in the user's short or medium time format,
// a single blank when that gives nothing (an empty REG_SZ would read back as a missing time). A
// text read from the registry is taken as the time of day it was written for, whatever locale
// wrote it, so that saving again never turns "14.05" into a date or "09.00" into an error.
std::string DefaultTimeText(const kw::Variant& element) {
    std::string text = KOR_TimeText(DefaultTimeOfDay(element));
    return text.empty() ? std::string(1, ' ') : text;
}

// A setting compared with a number: numbers, Booleans and texts that read as numbers by value;
// anything else (a text that is no number, Null, an array) is no number at all.
std::optional<double> NumberOf(const kw::Variant& value) {
    if (value.isNull() || value.isArray() || value.isObject() || !value.isNumeric()) {
        return std::nullopt;
    }
    return value.toDouble();
}

}  // namespace

kw::Variant& SyncOptions() {
    return State().syncOptions;
}

std::int32_t& MaxWarnErrors() {
    return State().maxWarnErrors;
}

std::int32_t& MaxSevereErrors() {
    return State().maxSevereErrors;
}

std::int16_t& ChangeJournal() {
    return State().changeJournal;
}

bool TraceMemoryRequested() {
    return State().traceMemory;
}

void ReportOptionsRoutineError() {
    // The common routine-error report: the unexpected-error box and a job-log exception. The
    // record is emptied afterwards, so the next statement starts afresh.
    ReportRoutineError({}, 16, false, true);
    KOR_ErrClear(false);
}

void SyncOptionsCreate() {
    kw::VariantArray array(kSyncOptionsLower, kSyncOptionsUpper);
    for (const SyncOptionSlot& slot : SyncOptionSlots()) array[slot.index] = slot.initial.value();
    State().syncOptions = kw::Variant(std::move(array));
}

void SyncOptionsGet(bool keepValues) {
    RoutineGuard routine("MKORSyncCommon.SyncOptionsGet");
    SyncCommonState& s = State();
    // The keys close when they go out of scope, however the reading ends.
    kw::RegKey optionsKey;
    kw::RegKey machineKey;
    RunReported(
        [&] {
            if (!s.syncOptions.isArray()) SyncOptionsCreate();
            kw::VariantArray& options = s.syncOptions.array();

            if (!keepValues) {
                for (const SyncOptionSlot& slot : SyncOptionSlots()) {
                    if (!slot.keptAtReset) options[slot.index] = slot.afterReset.value();
                }
                s.maxWarnErrors = kMaxWarnErrorsDefault;
                s.maxSevereErrors = kMaxSevereErrorsDefault;
            }

            if (kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_QUERY_VALUE,
                               optionsKey) != kw::regerr::Success) {
                return;
            }

            RegistryAccess access;
            for (const std::int32_t index : SyncOptionsReadOrder()) {
                const SyncOptionSlot& slot = SyncOptionSlotAt(index);
                options[index] = access.ValueOrDefault(optionsKey, slot.readName, options[index]);
            }

            // Read but not kept: asks for the memory figures in the trace.
            const kw::Variant traceMemory = access.ValueOrDefault(
                optionsKey, "TraceMemory", kw::Variant(static_cast<std::int16_t>(0)));
            if (NumberOf(traceMemory).value_or(1) != 0 && KOR_IsWinNT() != 0) {
                s.traceMemory = true;
                KOR_TraceOpenProcess();
            }
            optionsKey.close();

            if (kw::RegOpenKey(kw::HKEY_LOCAL_MACHINE, MachineOptionsKeyPath(), kw::KEY_QUERY_VALUE,
                               machineKey) != kw::regerr::Success) {
                return;
            }
            s.maxWarnErrors =
                access.ValueOrDefault(machineKey, "MaxWarnErrors", kw::Variant(s.maxWarnErrors))
                    .toLong();
            s.maxSevereErrors =
                access.ValueOrDefault(machineKey, "MaxSevereErrors", kw::Variant(s.maxSevereErrors))
                    .toLong();
            const kw::Variant journal = access.ValueOrDefault(
                machineKey, "ChangeJournal", kw::Variant(static_cast<std::int16_t>(0)));
            s.changeJournal = ToBoolean16(NumberOf(journal) == 1.0);
            machineKey.close();
        },
        ReportOptionsRoutineError);
    // The job log counts warnings and severe errors against the same machine-wide limits.
    SetMaxErrorLimits(s.maxWarnErrors, s.maxSevereErrors);
}

std::int16_t SyncOptionsSave(kw::RegWriteBatch* batch) {
    RoutineGuard routine("MKORSyncCommon.SyncOptionsSave");
    // Every value goes into one batch, stored with one rewrite of the user hive: a program
    // stopped during the save leaves all the values as they were or all of them new.
    kw::RegWriteBatch own;
    kw::RegWriteBatch& values = batch != nullptr ? *batch : own;
    ResumeNext next(ReportOptionsRoutineError);
    for (const std::int32_t index : SyncOptionsWriteOrder()) {
        next([&] {
            const SyncOptionSlot& slot = SyncOptionSlotAt(index);
            const kw::Variant& element = SyncOptions().array()[index];
            kw::RegStatus status = kw::regerr::Success;
            if (slot.store == SlotStore::Text) {
                status = values.setString(kw::HKEY_CURRENT_USER, kOptionsKeyPath, slot.writeName,
                                          DefaultTimeText(element));
            } else {
                status = values.setDword(kw::HKEY_CURRENT_USER, kOptionsKeyPath, slot.writeName,
                                         static_cast<std::uint32_t>(element.toLong()));
            }
            // A registry failure is not an error of the options; it is not reported.
            static_cast<void>(status);
        });
    }
    if (batch != nullptr) return kTrue;
    // The key is there, with the values, exactly when the user hive could be written.
    return kw::RegWrite(own) == kw::regerr::Success ? kTrue : kFalse;
}

void OpenTraceFromDebugLog(const kw::Variant& debugLog) {
    const std::optional<double> level = NumberOf(debugLog);
    if (!level || *level == 0) return;
    const bool wrap = *level == 2;
    // The memory figures asked for by "TraceMemory" stay on for the trace this opens.
    KOR_TraceOpen(true, wrap ? 1000 : 0, TraceMemoryRequested());
}

void ResetSyncOptionsForTesting() {
    State() = SyncCommonState{};
}

}  // namespace kor
