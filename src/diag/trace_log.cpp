// The trace log: the ring of lines, the flusher thread, the crash handler and the wrap trace. They
// stay in one file because they share the ring's private state, which the crash handler writes out
// with write(2) alone and so must see exactly as the writers leave it.
#include "diag/trace_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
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
// Lines for the file are gathered in a block of this size and written when it is full, by the
// flusher thread kFlushInterval after they were written, before a message box, at close and from
// the crash handler.
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr auto kFlushInterval = std::chrono::milliseconds(100);

// The lines not yet in the trace file, in a ring of kBlockBytes: the tracing thread alone puts
// lines in (advancing `head` once a line is complete), and whoever holds the mutex (the flusher
// thread, or the tracing thread when the ring is full, at a flush and at close) writes them out
// (advancing `tail`). So adding a line takes no lock. The bytes never move, and the crash handler
// writes [tail, head) with write(2) alone.
struct FileBuffer {
    std::mutex mutex;  // held while writing out, and for changes of fd
    std::condition_variable wake;
    std::atomic<int> fd{-1};
    std::atomic<std::uint64_t> head{0};  // bytes ever put in
    std::atomic<std::uint64_t> tail{0};  // bytes ever written out (or dropped on a failure)
    std::atomic<bool> stopping{false};   // at exit: lines go to the file at once
    char bytes[kBlockBytes];
    pthread_t flusher{};
    pid_t flusherPid = 0;  // the process the flusher runs in (none in a forked child)
};

std::atomic<FileBuffer*> g_buffer{nullptr};

// The ring's lines from `tail` to `head` as at most two pieces, in order.
template <class Write>
void EachPiece(FileBuffer& b, Write&& write) {
    const std::uint64_t head = b.head.load(std::memory_order_acquire);
    std::uint64_t tail = b.tail.load(std::memory_order_relaxed);
    while (tail < head) {
        const auto at = static_cast<std::size_t>(tail % kBlockBytes);
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(head - tail, kBlockBytes - at));
        write(b.bytes + at, n);
        tail += n;
    }
    b.tail.store(tail, std::memory_order_release);
}

// Writes out the ring; the caller holds the mutex. A failing write loses those lines, as a
// failing write of a line always did.
void FlushLocked(FileBuffer& b) {
    const int fd = b.fd.load(std::memory_order_relaxed);
    EachPiece(b, [fd](const char* data, std::size_t n) {
        if (fd >= 0) kw::WriteAllFd(fd, std::string_view(data, n));
    });
}

void* FlusherMain(void* arg) {
    FileBuffer& b = *static_cast<FileBuffer*>(arg);
    std::unique_lock<std::mutex> lock(b.mutex);
    while (!b.stopping.load()) {
        if (b.fd.load() < 0) {
            b.wake.wait(lock);  // woken when a trace file opens, or at exit
        } else {
            b.wake.wait_for(lock, kFlushInterval);
            FlushLocked(b);
        }
    }
    return nullptr;
}

// The thread that writes lines kFlushInterval after they were traced, so a trace read during a
// hang still ends with the last lines; started with the first trace file of a process.
void StartFlusher(FileBuffer& b) {
    b.wake.notify_all();
    if (b.flusherPid == ::getpid() || b.stopping.load()) return;
    // No signal reaches the flusher: crash signals belong to the thread that caused them.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    if (pthread_create(&b.flusher, nullptr, FlusherMain, &b) == 0) b.flusherPid = ::getpid();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// At exit: the flusher stops and what is left goes to the file; later lines are written at once.
void StopFlusherAtExit() {
    FileBuffer* b = g_buffer.load();
    if (b == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(b->mutex);
        b->stopping.store(true);
        FlushLocked(*b);
    }
    b->wake.notify_all();
    if (b->flusherPid == ::getpid()) pthread_join(b->flusher, nullptr);
    b->flusherPid = 0;
}

// ---- crash handler: writes the block with write(2) alone, then lets the signal do its work ----

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
struct sigaction g_previous[std::size(kCrashSignals)];

void OnCrash(int signal) {
    if (FileBuffer* b = g_buffer.load(std::memory_order_relaxed)) {
        const int fd = b->fd.load(std::memory_order_relaxed);
        EachPiece(*b, [fd](const char* data, std::size_t n) {
            std::size_t done = 0;
            while (fd >= 0 && done < n) {
                const ssize_t k = ::write(fd, data + done, n - done);
                if (k > 0) {
                    done += static_cast<std::size_t>(k);
                } else if (k < 0 && errno != EINTR) {
                    break;
                }
            }
        });
    }
    // The handler that was there before ours (the default one: a core dump) takes the signal,
    // which is raised again and delivered when this handler returns.
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
        if (kCrashSignals[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
    }
    ::raise(signal);
}

// A stack for the handler, so that a crash by stack overflow still writes the lines.
alignas(16) char g_handlerStack[64 * 1024];

void InstallCrashHandler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t alt{};
        alt.ss_sp = g_handlerStack;
        alt.ss_size = sizeof g_handlerStack;
        ::sigaltstack(&alt, nullptr);
    }
    struct sigaction action {};
    action.sa_handler = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
        ::sigaction(kCrashSignals[i], &action, &g_previous[i]);
    }
}

FileBuffer& Buffer() {
    static FileBuffer* buffer = [] {
        auto* b = new FileBuffer;  // never freed: lines may still be traced during exit
        g_buffer.store(b);
        std::atexit(StopFlusherAtExit);
        // A child made by fork has no flusher and must not inherit a held mutex.
        pthread_atfork([] { g_buffer.load()->mutex.lock(); },
                       [] { g_buffer.load()->mutex.unlock(); },
                       [] {
                           FileBuffer* child = g_buffer.load();
                           child->mutex.unlock();
                           child->flusherPid = 0;
                       });
        return b;
    }();
    return *buffer;
}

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
    FixedMs nextSecondAt = 0;  // monotonic reading at which the wall-clock second changes
    std::string cachedTimeText;
    long cachedDate = 0;
    std::string record;  // the line being made (its capacity is kept)
};

TraceState& State() {
    static TraceState state;
    return state;
}

// Refreshes the cached time-of-day text and date when the wall-clock second has changed. The
// wall clock is read only when the monotonic reading `mono` reaches the next whole second.
void RefreshClock(TraceState& s, FixedMs mono) {
    if (s.cachedSecond >= 0 && mono < s.nextSecondAt) return;
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    s.nextSecondAt = mono + (1'000'000'000 - wall.tv_nsec) / 100;  // 100 ns units
    const std::time_t now = wall.tv_sec;
    if (now == s.cachedSecond) return;
    std::tm local{};
    localtime_r(&now, &local);
    s.cachedSecond = now;
    s.cachedTimeText = kw::Format(kw::Variant(kw::FromTimeT(now)), "hh:nn:ss");
    s.cachedDate = (local.tm_year + 1900L) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// Appends the milliseconds part of a prefix (see TraceMillisecondsText), written by hand rather
// than through kw::Format: this runs for every trace line, and the pattern is fixed. Hundredths
// are rounded half up (the value is never negative).
void AppendMilliseconds(std::string& out, FixedMs elapsed, std::string_view separator) {
    if (elapsed < 0) elapsed = 0;
    const std::int64_t hundredths = (elapsed + 50) / 100;
    char whole[24];  // the whole milliseconds, filled from the end
    char* first = std::end(whole);
    for (std::int64_t rest = hundredths / 100; rest > 0 || std::end(whole) - first < 3;
         rest /= 10) {
        *--first = static_cast<char>('0' + rest % 10);
    }
    const auto fraction = static_cast<int>(hundredths % 100);
    const char decimals[2] = {static_cast<char>('0' + fraction / 10),
                              static_cast<char>('0' + fraction % 10)};
    out.push_back(' ');
    out.append(first, std::end(whole));
    out.append(separator);
    out.append(decimals, 2);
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

// Adds one finished record to the file's ring, writing the ring out first when it is full.
void AppendToFile(TraceState& s, std::string_view record) {
    FileBuffer& b = Buffer();
    const std::size_t n = record.size();
    if (n > kBlockBytes / 2 || b.stopping.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(b.mutex);
        FlushLocked(b);
        if (kw::WriteAllFd(s.fd, record)) s.bytesWritten += n;
        return;
    }
    const std::uint64_t head = b.head.load(std::memory_order_relaxed);
    if (head + n - b.tail.load(std::memory_order_acquire) > kBlockBytes) {
        std::lock_guard<std::mutex> lock(b.mutex);
        FlushLocked(b);
    }
    const auto at = static_cast<std::size_t>(head % kBlockBytes);
    const std::size_t first = std::min(n, kBlockBytes - at);
    std::memcpy(b.bytes + at, record.data(), first);
    std::memcpy(b.bytes, record.data() + first, n - first);
    b.head.store(head + n, std::memory_order_release);
    s.bytesWritten += n;
}

// Puts one finished record (CRLF included) into the file, or into the wrap buffer.
void Emit(TraceState& s, std::string_view record, bool keepInWrap) {
    if (s.fd >= 0) {
        AppendToFile(s, record);
        return;
    }
    if (s.wrapNext == 0 || !keepInWrap || s.wrap.empty()) return;
    s.wrap[static_cast<std::size_t>(s.wrapNext - 1)].assign(record);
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
            FileBuffer& b = Buffer();
            {
                std::lock_guard<std::mutex> lock(b.mutex);
                FlushLocked(b);
                b.fd.store(fd);
            }
            StartFlusher(b);
            InstallCrashHandler();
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
    if (s.fd >= 0) {
        FileBuffer& b = Buffer();
        std::lock_guard<std::mutex> lock(b.mutex);
        FlushLocked(b);
        b.fd.store(-1);
        ::close(s.fd);
    }
    s.fd = -1;
}

// Tells the routine stack whether a trace is open, after every change of the file or wrap state.
void SyncStackFlag(const TraceState& s) {
    detail::SetTraceOpen(s.fd >= 0 || s.wrapNext != 0);
}

}  // namespace

std::string TraceMillisecondsText(FixedMs elapsed) {
    std::string text;
    AppendMilliseconds(text, elapsed, kw::UserLocale().decimalSeparator);
    return text;
}

void KOR_TraceFlush() {
    FileBuffer* b = g_buffer.load();
    if (b == nullptr) return;
    std::lock_guard<std::mutex> lock(b->mutex);
    FlushLocked(*b);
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
        const FixedMs now = KOR_TimerValue();
        RefreshClock(s, now);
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
        std::string& record = s.record;
        record.assign(s.cachedTimeText);
        if (s.lastLineTime == 0) {
            record.append(" 000.00");
        } else {
            AppendMilliseconds(record, now - s.lastLineTime, kw::UserLocale().decimalSeparator);
        }
        s.lastLineTime = now;
        const std::size_t blanks =
            indent ? static_cast<std::size_t>(RoutineStackDepth()) * 4 + 2 : 2;
        record.append(blanks, ' ');

        if (text.find(kCrLf) == std::string_view::npos) {
            record.append(text);
        } else {
            std::string continuation(kCrLf);
            continuation.append(record).append(kContinuationBlanks, ' ');
            record.append(ReplaceAll(text, kCrLf, continuation));
        }
        record.append(kCrLf);
        Emit(s, record, keepInWrap);
        if (record.capacity() > 4096) std::string().swap(record);  // a long text keeps no memory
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
            AppendToFile(s, header);
            for (std::int32_t i = s.wrapOldest; i != s.wrapNext; i = NextWrapIndex(s, i)) {
                AppendToFile(s, s.wrap[static_cast<std::size_t>(i - 1)]);
            }
            AppendToFile(s, kCrLf);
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
            AppendToFile(s, DateLine());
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
