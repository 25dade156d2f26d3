// The trace log: time-stamped lines of the routine stack's pushes and pops and of any diagnostic
// text, written to a plain-text file named after the host program, or kept in memory as a "wrap
// trace" of the most recent lines that is written out when something goes wrong.
//
// Line format (CRLF line ends, as the product's support tools expect):
//     hh:nn:ss 000.00<indent>text
// the time of day, the milliseconds since the previous line, then depth x 4 + 2 blanks (indented
// lines) or two blanks, then the text; line breaks inside the text continue under it. A date line
// ("<short date> ====...") starts each day, and with memory tracing a "...Memory use changed." line
// precedes a line whenever the page-file or pool figures moved by more than 1024 bytes.
//
// Files: <log folder>/<exe name>.log, or <exe name>1.log, <exe name>2.log, ... when that exists, so
// every opening starts a new file. The log folder is the host program's folder when it is writable,
// else the user's state folder ($XDG_STATE_HOME/keelwise, default ~/.local/state/keelwise, created
// when missing); SetTraceLogFolder overrides both. A file passing the split size (100 MiB) is
// closed and the trace continues in the next numbered file.
//
// Promises: nothing here raises or stops the component: failures to open, write or close are
// swallowed. Lines for the file are gathered in memory and written in blocks: when a block is
// full, by a flusher thread within about 100 ms of a line, before every message box and error
// report (KOR_TraceFlush), at close and at exit; and a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP, SIGSYS) writes what is gathered with write(2) alone before the signal goes on
// to the handler that was there before. So a trace read after a crash or a hang still ends with
// the last lines written. The wrap trace is kept in memory as before. Callers are on one thread;
// the flusher only writes out what is gathered.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "diag/memory_counters.h"
#include "diag/timer.h"

namespace kor {

// Opens the trace: a trace file (wrapLines < 1) or the wrap trace with wrapLines slots. Switches
// the routine stack on. traceMemory is kept for a reopen; openProcess enables the memory lines (on
// the NT family only; without it, figures opened before stay open). Does nothing while a trace file
// is open.
void KOR_TraceOpen(bool traceMemory, std::int32_t wrapLines, bool openProcess);

// Opens the process's memory figures for the memory lines of the trace (on the NT family only), as
// the per-user "TraceMemory" option asks; they stay open until the trace is closed.
void KOR_TraceOpenProcess();
bool KOR_TraceProcessOpen();

// Appends one line. indent: indent by the stack depth; keepInWrap: keep the line in the wrap buffer
// when no file is open. Nothing happens when neither a file is open nor the wrap trace is active.
void KOR_TraceWrite(std::string_view text, bool indent = false, bool keepInWrap = true);

// Writes the lines gathered for the trace file to it now.
void KOR_TraceFlush();

// In wrap mode: writes the saved lines, oldest first, to a new trace file and empties the buffer
// (the wrap trace continues).
void KOR_TraceDumpWrap();

// Closes the trace file, asking first (Yes/No) whether to delete it when askDelete is set and the
// process is not unattended; ends the wrap trace. The routine stack stays on.
void KOR_TraceClose(bool askDelete);

// True while a trace file is open or the wrap trace is active.
bool KOR_TraceActive();
bool KOR_TraceFileOpen();
bool KOR_TraceWrapActive();
// Full path of the current (or last) trace file.
std::string KOR_TraceFilePath();

// The folder trace files go to: the folder set by SetTraceLogFolder, else the default below.
std::string TraceLogFolder();
// The host program's folder when it is writable, else the user's state folder (created).
std::string DefaultTraceLogFolder();
// Sets the folder for trace files; an empty text goes back to the default.
void SetTraceLogFolder(std::string folder);

// The size above which a trace file is split (104,857,600 bytes unless set, e.g. by a test).
void SetTraceSplitThreshold(std::uint64_t bytes);
std::uint64_t TraceSplitThreshold();

// The source of the memory figures (ReadProcessMemoryCounters unless set; an empty function goes
// back to it).
using MemoryCounterSource = std::function<std::optional<ProcessMemoryCounters>()>;
void SetMemoryCounterSource(MemoryCounterSource source);

// The milliseconds part of a line prefix: the elapsed time as kw::Format(ms, " 000.00") writes it
// (a blank, at least three whole digits, the locale's decimal separator, two decimals).
std::string TraceMillisecondsText(FixedMs elapsed);

// Tests only: closes any trace without asking and forgets all trace state (folder, threshold and
// counter source back to their defaults).
void ResetTraceForTesting();

}  // namespace kor
