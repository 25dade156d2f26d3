#include "diag/trace_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "base/routines.h"
#include "diag/host_info.h"
#include "diag/message_box.h"
#include "diag/routine_stack.h"
#include "diag/text_util.h"
#include "diag/timer.h"
#include "locale/catalogue.h"
#include "platform/automation/date_time.h"
#include "platform/automation/format.h"
#include "platform/automation/variant.h"
#include "platform/system/file_calls.h"
#include "platform/system/files.h"
#include "platform/system/locale_facts.h"

namespace kor {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::uint64_t kDefaultSplitThreshold = 104'857'600;  // 100 MiB
constexpr std::size_t kContinuationBlanks = 13;
// Numbered names tried before a trace file is given up (APP.log, APP1.log, ...).
constexpr int kMaxFileNumber = 100'000;

struct TraceState {
    int fd = -1;  // the open trace file; -1 = none
    std::string path;
    std::string explicitFolder;
    std::uint64_t bytesWritten = 0;
    std::uint64_t splitThreshold = kDefaultSplitThreshold;
    FixedMs lastLineTime = 0;
    long lastDate = 0;  // yyyymmdd of the previous line; 0 = none
    bool traceMemory = false;
    bool processOpen = false;  // memory figures are read for the memory lines
    ProcessMemoryCounters snapshot{};
    MemoryCounterSource counterSource;
    // Wrap buffer, slots 1..N kept at index slot - 1; wrapNext == 0 means no wrap trace.
    std::vector<std::string> wrap;
    std::int32_t wrapNext = 0;
    std::int32_t wrapOldest = 0;
    // The time-of-day text of the last second a line was written in.
    std::time_t cachedSecond = -1;
    std::string cachedTimeText;
    long cachedDate = 0;
};

TraceState& State() {
    static TraceState state;
    return state;
}

// Refreshes the cached time-of-day text and date when the wall-clock second has changed.
void RefreshClock(TraceState& s) {
    const std::time_t now = std::time(nullptr);
    if (now == s.cachedSecond) return;
    std::tm local{};
    localtime_r(&now, &local);
    s.cachedSecond = now;
    s.cachedTimeText = kw::Format(kw::Variant(kw::FromTimeT(now)), "hh:nn:ss");
    s.cachedDate = (local.tm_year + 1900L) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

std::string ShortDateToday() {
    return kw::Format(kw::Variant(kw::DateOnly(kw::FromTimeT(std::time(nullptr)))), "Short Date");
}

std::string DateLine() {
    std::string line = ShortDateToday();
    line.push_back(' ');
    line.append(60, '=');
    line.append(kCrLf);
    return line;
}

std::int32_t NextWrapIndex(const TraceState& s, std::int32_t index) {
    return index >= static_cast<std::int32_t>(s.wrap.size()) ? 1 : index + 1;
}

// Puts one finished record (CRLF included) into the file, or into the wrap buffer.
void Emit(TraceState& s, std::string record, bool keepInWrap) {
    if (s.fd >= 0) {
        if (kw::WriteAllFd(s.fd, record)) s.bytesWritten += record.size();
        return;
    }
    if (s.wrapNext == 0 || !keepInWrap || s.wrap.empty()) return;
    s.wrap[static_cast<std::size_t>(s.wrapNext - 1)] = std::move(record);
    s.wrapNext = NextWrapIndex(s, s.wrapNext);
    if (s.wrapNext == s.wrapOldest) s.wrapOldest = NextWrapIndex(s, s.wrapOldest);
}

std::string StateFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::string(home) + "/.local/state";
    } else {
        base = "/tmp";
    }
    return base + "/keelwise";
}

// Creates the folder and its missing parents; true when it exists afterwards.
bool MakeFolders(const std::string& folder) {
    if (kw::IsFolder(folder)) return true;
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos == folder.size() || folder[pos] == '/') {
            const std::string part = folder.substr(0, pos);
            if (!kw::IsFolder(part) && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return kw::IsFolder(folder);
}

std::string CandidatePath(const std::string& folder, int number) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(Host().exeName);
    if (number > 0) path.append(std::to_string(number));
    path.append(".log");
    return path;
}

// Opens the first free numbered trace file for writing. A name held by a file is taken; so is a
// name held by a folder, which could not be opened as a file (the trace goes to the next number
// rather than nowhere). Creating with O_EXCL keeps a second process from sharing the file.
bool OpenTraceFile(TraceState& s) {
    const std::string folder = TraceLogFolder();
    for (int number = 0; number < kMaxFileNumber; ++number) {
        const std::string candidate = CandidatePath(folder, number);
        if (kw::IsFile(candidate)) continue;
        const int fd =
            kw::FileCalls().Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            s.fd = fd;
            s.path = candidate;
            s.bytesWritten = 0;
            return true;
        }
        if (errno != EEXIST && errno != EISDIR) return false;
    }
    return false;
}

std::string IdentityText() {
    return Host().exeName + " " + HostVersionText() + " Process ID=" + std::to_string(::getpid()) +
           ", UserId=" + KOR_UserName() + ", Machine=" + KOR_ComputerName();
}

std::string Grouped(std::int64_t value) {
    return kw::Format(kw::Variant(static_cast<double>(value)), "#,##0");
}

// The memory line, or empty when no figure moved by more than 1024 bytes.
std::string MemoryLine(const ProcessMemoryCounters& before, const ProcessMemoryCounters& now) {
    struct Figure {
        const char* label;
        std::uint64_t before;
        std::uint64_t now;
    };
    const Figure figures[] = {
        {"Page File=", before.pagefileUsage, now.pagefileUsage},
        {"Paged Pool=", before.quotaPagedPoolUsage, now.quotaPagedPoolUsage},
        {"Non-Paged Pool=", before.quotaNonPagedPoolUsage, now.quotaNonPagedPoolUsage},
    };
    auto part = [](const char* label, std::uint64_t value, std::int64_t change, bool showChange) {
        std::string text = label + Grouped(static_cast<std::int64_t>(value));
        if (showChange) {
            text.push_back(' ');
            if (change >= 0) text.push_back('+');
            text.append(Grouped(change));
        }
        text.append(". ");
        return text;
    };
    std::string parts;
    for (const Figure& f : figures) {
        const std::int64_t change =
            static_cast<std::int64_t>(f.now) - static_cast<std::int64_t>(f.before);
        if (change > 1024 || change < -1024) parts.append(part(f.label, f.now, change, true));
    }
    if (parts.empty()) return {};
    const std::int64_t wsChange = static_cast<std::int64_t>(now.workingSetSize) -
                                  static_cast<std::int64_t>(before.workingSetSize);
    parts.append(part("Working Set=", now.workingSetSize, wsChange, wsChange != 0));
    return "...Memory use changed. Page Faults=" +
           kw::Format(kw::Variant(static_cast<double>(now.pageFaultCount)), "#,##0 ") + parts +
           std::string(kCrLf);
}

void CloseFile(TraceState& s) {
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
}

// Tells the routine stack whether a trace is open, after every change of the file or wrap state.
void SyncStackFlag(const TraceState& s) {
    detail::SetTraceOpen(s.fd >= 0 || s.wrapNext != 0);
}

}  // namespace

std::string TraceMillisecondsText(FixedMs elapsed) {
    // Written by hand rather than through kw::Format: this runs for every trace line, and the
    // pattern is fixed. Hundredths rounded half up (the value is never negative).
    if (elapsed < 0) elapsed = 0;
    const std::int64_t hundredths = (elapsed + 50) / 100;
    std::string whole = std::to_string(hundredths / 100);
    const auto fraction = static_cast<int>(hundredths % 100);
    std::string text(" ");
    if (whole.size() < 3) text.append(3 - whole.size(), '0');
    text.append(whole).append(kw::UserLocale().decimalSeparator);
    text.push_back(static_cast<char>('0' + fraction / 10));
    text.push_back(static_cast<char>('0' + fraction % 10));
    return text;
}

bool KOR_TraceFileOpen() {
    return State().fd >= 0;
}
bool KOR_TraceWrapActive() {
    return State().wrapNext != 0;
}
bool KOR_TraceActive() {
    const TraceState& s = State();
    return s.fd >= 0 || s.wrapNext != 0;
}
std::string KOR_TraceFilePath() {
    return State().path;
}

std::string DefaultTraceLogFolder() {
    const std::string hostFolder = Host().folder;
    if (!hostFolder.empty() && ::access(hostFolder.c_str(), W_OK) == 0) return hostFolder;
    const std::string state = StateFolder();
    MakeFolders(state);
    return state;
}

std::string TraceLogFolder() {
    const TraceState& s = State();
    return s.explicitFolder.empty() ? DefaultTraceLogFolder() : s.explicitFolder;
}

void SetTraceLogFolder(std::string folder) {
    State().explicitFolder = std::move(folder);
}

void SetTraceSplitThreshold(std::uint64_t bytes) {
    State().splitThreshold = bytes;
}
std::uint64_t TraceSplitThreshold() {
    return State().splitThreshold;
}

void SetMemoryCounterSource(MemoryCounterSource source) {
    State().counterSource = std::move(source);
}

void KOR_TraceOpen(bool traceMemory, std::int32_t wrapLines, bool openProcess) {
    TraceState& s = State();
    if (s.fd >= 0) return;
    try {
        KOR_EnableRoutineStack();
        s.traceMemory = traceMemory;
        // An open-process request opens the memory figures; without one, figures opened earlier
        // (by the per-user "TraceMemory" option) stay open.
        if (openProcess && KOR_IsWinNT() != 0) s.processOpen = true;
        if (wrapLines < 1) {
            s.wrap.clear();
            s.wrapNext = s.wrapOldest = 0;
            if (OpenTraceFile(s))
                KOR_TraceWrite("Trace Log started for " + IdentityText(), false, true);
        } else {
            s.wrap.assign(static_cast<std::size_t>(wrapLines), std::string());
            s.wrapNext = s.wrapOldest = 1;
        }
    } catch (...) {
        // A trace problem never stops the component.
    }
    SyncStackFlag(s);
}

void KOR_TraceOpenProcess() {
    if (KOR_IsWinNT() != 0) State().processOpen = true;
}

bool KOR_TraceProcessOpen() {
    return State().processOpen;
}

void KOR_TraceWrite(std::string_view text, bool indent, bool keepInWrap) {
    TraceState& s = State();
    if (s.fd < 0 && s.wrapNext == 0) return;
    try {
        // Split rule: close the big file and go on in the next numbered one.
        if (s.fd >= 0 && s.bytesWritten > s.splitThreshold) {
            Emit(s, "\r\n=== Splitting trace due to large size ===\r\n", keepInWrap);
            const bool traceMemory = s.traceMemory;
            const bool processOpen = s.processOpen;
            KOR_TraceClose(false);
            s.lastDate = 0;
            KOR_TraceOpen(traceMemory, 0, processOpen);
            if (s.fd < 0 && s.wrapNext == 0) return;
        }

        // Date rule.
        RefreshClock(s);
        if (s.cachedDate != s.lastDate) {
            s.lastDate = s.cachedDate;
            Emit(s, DateLine(), keepInWrap);
        }

        // Memory rule.
        if (s.processOpen) {
            const auto counters = s.counterSource ? s.counterSource() : ReadProcessMemoryCounters();
            if (counters) {
                std::string line = MemoryLine(s.snapshot, *counters);
                if (!line.empty()) Emit(s, std::move(line), keepInWrap);
                s.snapshot = *counters;
            }
        }

        // Prefix: time of day and milliseconds since the previous line.
        const FixedMs now = KOR_TimerValue();
        std::string prefix = s.cachedTimeText;
        prefix.append(s.lastLineTime == 0 ? std::string(" 000.00")
                                          : TraceMillisecondsText(now - s.lastLineTime));
        s.lastLineTime = now;
        if (indent) {
            prefix.append(static_cast<std::size_t>(RoutineStackDepth()) * 4 + 2, ' ');
        } else {
            prefix.append(2, ' ');
        }

        std::string record = prefix;
        if (text.find(kCrLf) == std::string_view::npos) {
            record.append(text);
        } else {
            std::string continuation(kCrLf);
            continuation.append(prefix).append(kContinuationBlanks, ' ');
            record.append(ReplaceAll(text, kCrLf, continuation));
        }
        record.append(kCrLf);
        Emit(s, std::move(record), keepInWrap);
    } catch (...) {
        // A failure to write is swallowed.
    }
}

void KOR_TraceDumpWrap() {
    TraceState& s = State();
    if (s.wrapNext == 0) return;
    try {
        if (s.fd < 0 && OpenTraceFile(s)) {
            std::string header(kCrLf);
            header.append(ShortDateToday())
                .append(" ---- Wrap trace of saved events ---- ")
                .append(IdentityText())
                .append(kCrLf);
            kw::WriteAllFd(s.fd, header);
            for (std::int32_t i = s.wrapOldest; i != s.wrapNext; i = NextWrapIndex(s, i)) {
                kw::WriteAllFd(s.fd, s.wrap[static_cast<std::size_t>(i - 1)]);
            }
            kw::WriteAllFd(s.fd, kCrLf);
            CloseFile(s);
        }
    } catch (...) {
    }
    s.bytesWritten = 0;
    for (std::string& line : s.wrap) std::string().swap(line);
    s.wrapNext = s.wrapOldest = 1;
    SyncStackFlag(s);
}

void KOR_TraceClose(bool askDelete) {
    TraceState& s = State();
    try {
        if (s.fd >= 0) {
            s.bytesWritten = 0;
            bool deleteFile = false;
            if (askDelete && !Unattended()) {
                const std::string question =
                    MessagesLoaded()
                        ? KOR_Message(1899, Host().exeName)
                        : KOR_FormatText("Delete call trace log file for %1?", Host().exeName);
                deleteFile = KORMsgBox(question, mb::YesNo) == answer::Yes;
            }
            s.processOpen = false;
            KOR_TraceWrite("Trace closed.", false, true);
            kw::WriteAllFd(s.fd, DateLine());
            CloseFile(s);
            if (deleteFile) kw::FileCalls().Unlink(s.path.c_str());
        } else {
            s.processOpen = false;
            s.wrap.clear();
            s.wrapNext = s.wrapOldest = 0;
        }
    } catch (...) {
        CloseFile(s);
    }
    SyncStackFlag(s);
}

void ResetTraceForTesting() {
    TraceState& s = State();
    CloseFile(s);
    s = TraceState{};
    SyncStackFlag(s);
}

}  // namespace kor
