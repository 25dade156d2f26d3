// Cost of the routine stack and the trace log, each against a raw baseline in the same run:
//  - a push/pop pair with tracing off against an empty loop (the normal case: one flag test);
//  - a push/pop pair with the stack on but no trace open, the mode Initialize runs the component
//    in (routine names kept for error reports), against the same empty loop;
//  - trace lines written to a file against fwrite of lines of the same length to a file, and
//    against write(2) of each line (what the trace did before it gathered lines into blocks);
//  - lines kept by the wrap trace against the same fwrite.
// Three repetitions by default; at the end the lowest and the median ratio to the baseline are
// printed, for the wall-clock time and for the process's processor time (which includes the
// trace's flusher thread; on a shared, loaded machine it is the steadier of the two). The first
// trace opened starts the flusher thread, so one is opened before the benchmarks run: every
// benchmark then runs in a process with two threads, as in the host programs, and fwrite takes its
// stream lock throughout.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "diag/message_box.h"
#include "diag/routine_stack.h"
#include "diag/trace_log.h"

namespace {

namespace fs = std::filesystem;

const std::string kText = "Push KORAdoUtility.AdoExecute";
// A trace line as the trace writes it: time, milliseconds, indentation, text, CRLF.
const std::string kLine = "14:05:09 000.02      " + kText + "\r\n";

fs::path ScratchFolder() {
    fs::path dir = fs::temp_directory_path() / ("kor_bench_diag_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

void BM_EmptyLoop(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EmptyLoop);

void BM_PushPopTracingOff(benchmark::State& state) {
    kor::ResetRoutineStackForTesting();
    for (auto _ : state) {
        const std::int32_t level = kor::KOR_RoutinePush("KORAdoUtility.AdoExecute");
        kor::KOR_RoutinePop(level);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PushPopTracingOff);

void BM_GuardTracingOff(benchmark::State& state) {
    kor::ResetRoutineStackForTesting();
    for (auto _ : state) {
        kor::RoutineGuard guard("KORAdoUtility.AdoExecute");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GuardTracingOff);

void BM_PushPopStackOnNoTrace(benchmark::State& state) {
    kor::ResetRoutineStackForTesting();
    kor::KOR_EnableRoutineStack();
    for (auto _ : state) {
        kor::RoutineGuard guard("KORAdoUtility.AdoExecute");
        benchmark::ClobberMemory();
    }
    kor::ResetRoutineStackForTesting();
}
BENCHMARK(BM_PushPopStackOnNoTrace);

void BM_FwriteLines(benchmark::State& state) {
    const fs::path path = ScratchFolder() / "baseline.log";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    for (auto _ : state) {
        std::fwrite(kLine.data(), 1, kLine.size(), file);
    }
    std::fclose(file);
    fs::remove(path);
}
BENCHMARK(BM_FwriteLines);

void BM_WriteEachLine(benchmark::State& state) {
    const fs::path path = ScratchFolder() / "baseline-write.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(fd, kLine.data(), kLine.size()));
    }
    ::close(fd);
    fs::remove(path);
}
BENCHMARK(BM_WriteEachLine);

void BM_TraceLines(benchmark::State& state) {
    const fs::path dir = ScratchFolder();
    kor::ResetTraceForTesting();
    kor::ResetRoutineStackForTesting();
    kor::SetTraceLogFolder(dir.string());
    kor::KOR_TraceOpen(false, 0, false);
    kor::KOR_RoutinePush("SyncOptions.Initialize");
    for (auto _ : state) {
        kor::KOR_TraceWrite(kText, true, true);
    }
    kor::KOR_TraceClose(false);
    kor::ResetTraceForTesting();
    kor::ResetRoutineStackForTesting();
    fs::remove_all(dir);
}
BENCHMARK(BM_TraceLines);

void BM_WrapTraceLines(benchmark::State& state) {
    kor::ResetTraceForTesting();
    kor::ResetRoutineStackForTesting();
    kor::KOR_TraceOpen(false, 1000, false);
    for (auto _ : state) {
        kor::KOR_TraceWrite(kText, true, true);
    }
    kor::ResetTraceForTesting();
    kor::ResetRoutineStackForTesting();
}
BENCHMARK(BM_WrapTraceLines);

// Collects the time per iteration of every repetition of every benchmark for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                real[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
                cpu[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
            }
        }
    }
    std::map<std::string, std::vector<double>> real;
    std::map<std::string, std::vector<double>> cpu;
};

}  // namespace

int main(int argc, char** argv) {
    // Three repetitions, interleaved at random with the other benchmarks' so that a noisy moment
    // of the machine falls on subject and baseline alike, unless the command line asks otherwise.
    // The table shows the lowest and the median of the ratios of the n-th repetitions.
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (char* a : args) {
        repetitionsGiven |= std::string_view(a).starts_with("--benchmark_repetitions");
    }
    std::string repetitions = "--benchmark_repetitions=3";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (!repetitionsGiven) {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    kor::SetUnattended(true);
    {
        const fs::path dir = ScratchFolder();
        kor::SetTraceLogFolder(dir.string());
        kor::KOR_TraceOpen(false, 0, false);
        kor::KOR_TraceClose(false);
        kor::ResetTraceForTesting();
        kor::ResetRoutineStackForTesting();
        fs::remove_all(dir);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const struct {
        const char* subject;
        const char* baseline;
    } ratios[] = {
        {"BM_PushPopTracingOff", "BM_EmptyLoop"},     {"BM_GuardTracingOff", "BM_EmptyLoop"},
        {"BM_PushPopStackOnNoTrace", "BM_EmptyLoop"}, {"BM_TraceLines", "BM_FwriteLines"},
        {"BM_TraceLines", "BM_WriteEachLine"},        {"BM_WrapTraceLines", "BM_FwriteLines"},
    };
    std::printf(
        "\nRatios of the time per iteration to the baseline's, repetition by repetition:\n");
    std::printf("  %-26s   %-18s   %17s   %17s\n", "", "", "wall: min median", "cpu: min median");
    for (const auto& r : ratios) {
        std::printf("  %-26s / %-18s", r.subject, r.baseline);
        for (const auto* times : {&reporter.real, &reporter.cpu}) {
            const auto s = times->find(r.subject);
            const auto b = times->find(r.baseline);
            std::vector<double> each;
            for (std::size_t i = 0; s != times->end() && b != times->end() &&
                                    i < s->second.size() && i < b->second.size();
                 ++i) {
                if (b->second[i] > 0) each.push_back(s->second[i] / b->second[i]);
            }
            std::sort(each.begin(), each.end());
            if (each.empty()) {
                std::printf("   %8s %8s", "-", "-");
            } else {
                std::printf("   %8.2f %8.2f", each.front(), each[each.size() / 2]);
            }
        }
        std::printf("\n");
    }
    return 0;
}
