// The per-user option array and the machine-wide limits (module MKORSyncCommon): the 29 Variants
// that the product's programs share through the registry key
// HKEY_CURRENT_USER\Software\Quorvane\Keelwise\Options, read once per process and written back
// by the options editor, and the three machine-wide settings read beside them.
//
// Promises:
//  - SyncOptions() is one process-wide Variant. Empty until SyncOptionsCreate (or the first
//    SyncOptionsGet) puts an array 0 to 28 into it with the initial values and types of the
//    catalogue (option_catalogue.h); it then lives until the process ends.
//  - SyncOptionsGet sets the after-reset defaults (unless asked to keep the values) and replaces
//    each element by the registry's value when there is one, taken with the type the registry
//    keeps it in (a 32-bit number as Long, text as String). The machine-wide values are read only
//    when the per-user Options key exists. An error stops the reading: it is reported, the key is
//    closed, and what was read so far stays.
//  - SyncOptionsSave writes every element the catalogue gives to it: 32-bit numbers (REG_DWORD,
//    true as -1) and "DefaultTime" as text (REG_SZ) in the user's time format, a single blank
//    when that text would be empty, all of them in one rewrite of the user hive. An element that
//    does not convert is reported and the writing goes on with the next one.
//  - Single-threaded; the state is unguarded, as the component runs on one UI thread.
#pragma once

#include <cstdint>

#include "platform/automation/variant.h"

namespace kw {
class RegWriteBatch;
}

namespace kor {

// The option array (Empty before its creation, then a VariantArray 0 to 28).
kw::Variant& SyncOptions();

// Machine-wide limits and switch, from Software\Quorvane\Keelwise\<major>.<minor>.
std::int32_t& MaxWarnErrors();
std::int32_t& MaxSevereErrors();
std::int16_t& ChangeJournal();  // -1 exactly when the registry value equals 1

// Puts a new array with the initial values into SyncOptions, replacing what was there.
void SyncOptionsCreate();

// Fills SyncOptions (created first when it holds no array) and the machine-wide values from the
// registry. With keepValues the after-reset defaults are not set first, so elements without a
// registry value keep what they hold.
void SyncOptionsGet(bool keepValues = false);

// Writes the array to the per-user Options key (created when missing), every value in one
// rewrite of the user hive. -1 when the key and its values could be written, else 0. With a
// batch, the values are added to it for its owner to store (the result is then -1).
std::int16_t SyncOptionsSave(kw::RegWriteBatch* batch = nullptr);

// True once the per-user "TraceMemory" asked for the process's memory figures (NT family only);
// the trace then shows memory lines.
bool TraceMemoryRequested();

// Starts the component's own trace as the per-user "DebugLog" asks: 2 a wrap trace of 1000 lines,
// any other non-zero number a trace file, 0 (or a value that reads as no number) nothing. Does
// nothing while a trace file is open.
void OpenTraceFromDebugLog(const kw::Variant& debugLog);

// The report of a run-time error caught by the reading and writing of the options: the caught
// error (the platform's current error) goes into the last-error record with the current routine
// as its source and is shown as an unexpected error, with no extra text; the record is emptied
// afterwards.
void ReportOptionsRoutineError();

// Tests only: SyncOptions back to Empty, the machine-wide values to 0, no memory figures.
void ResetSyncOptionsForTesting();

}  // namespace kor
