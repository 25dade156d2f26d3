// Start-up of the host program, from process start to its first painted tab, against a bare Qt
// program that builds the same dialog (bench_startup_bare), both as whole processes run in turns
// on Qt's offscreen platform, so that both see the same machine load.
//
// The host runs as `keelwise-options --screenshot DIR --screenshot-tabs 1` on the embedded SQLite
// database filled with the screenshot fixture (apps/keelwise-options/fixture), in a scratch home
// and registry; it opens the database, reads the settings, shows the options window, paints the
// General tab into a PNG and closes the window. The baseline paints its first tab the same way.
//
// Counters per repetition: host_ms and bare_ms (one run each), ratio = host / bare (goal: at most
// 1.2); host_cpu_ms, bare_cpu_ms and cpu_ratio, the processor time the processes used (user and
// system), which a loaded machine disturbs less than the time they took; and, from one run of each under the loader's trace (LD_DEBUG=files,statistics), the shared
// libraries loaded (host_libs, bare_libs) and the relocations done at start (host_relocs,
// bare_relocs). Run with --benchmark_repetitions is not needed: three repetitions are built in,
// with their min and median.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs a program with the given changes to this process's environment, its output sent to
// /dev/null; returns its exit status (-1 when it could not be started or was killed) and adds the
// processor time it used (user and system) to *cpuMs when given.
int Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
        double* cpuMs = nullptr) {
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (env.count(name) == 0) envText.push_back(entry);
    }
    for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    if (cpuMs != nullptr) *cpuMs += ms(usage.ru_utime) + ms(usage.ru_stime);
    return WEXITSTATUS(status);
}

void MustRun(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             double* cpuMs = nullptr) {
    if (Run(args, env, cpuMs) != 0) throw std::runtime_error("failed: " + args.front());
}

// The scratch home, registry and database the host runs in, made once.
struct Scratch {
    fs::path folder;
    std::map<std::string, std::string> env;
    std::string connect;

    Scratch() {
        folder = fs::temp_directory_path() / ("kw_startup_bench_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "registry");
        fs::create_directories(folder / "shots");
        env = {{"HOME", (folder / "home").string()},
               {"XDG_CONFIG_HOME", (folder / "home/.config").string()},
               {"XDG_DATA_HOME", (folder / "home/.local/share").string()},
               {"XDG_STATE_HOME", (folder / "home/.local/state").string()},
               {"KEELWISE_REGISTRY_DIR", (folder / "registry").string()},
               {"QT_QPA_PLATFORM", "offscreen"},
               {"KEELWISE_UNATTENDED", "1"}};
        const std::string db = (folder / "keelwise.db").string();
        connect = "Provider=SQLite;Data Source=" + db + ";Create=yes";
        MustRun({KEELWISE_REG_PROGRAM, "import", KEELWISE_FIXTURE_DIR "/user.reg"}, env);
        MustRun({KEELWISE_DB_PROGRAM, "--connect", connect, "init"}, env);
        std::ifstream in(KEELWISE_FIXTURE_DIR "/product.sql");
        const std::string sql((std::istreambuf_iterator<char>(in)), {});
        sqlite3* raw = nullptr;
        if (sqlite3_open(db.c_str(), &raw) != SQLITE_OK ||
            sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot load the fixture into " + db);
        sqlite3_close(raw);
        // The first run registers the component in the scratch registry; runs after it are
        // what a user meets every day.
        MustRun(Host(), env);
        MustRun(Bare(), env);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    std::vector<std::string> Host() const {
        return {KEELWISE_HOST_PROGRAM,       "--connect",         connect, "--screenshot",
                (folder / "shots").string(), "--screenshot-tabs", "1"};
    }
    std::vector<std::string> Bare() const {
        return {KEELWISE_BARE_PROGRAM, (folder / "shots").string()};
    }

    // Shared libraries loaded and relocations done at start by one run, from the loader's trace.
    std::pair<double, double> Loaded(const std::vector<std::string>& args) const {
        const fs::path trace = folder / "ld";
        fs::remove_all(trace);
        fs::create_directories(trace);
        auto traced = env;
        traced["LD_DEBUG"] = "files,statistics";
        traced["LD_DEBUG_OUTPUT"] = (trace / "trace").string();
        MustRun(args, traced);
        double libraries = 0, relocations = 0;
        for (const auto& file : fs::directory_iterator(trace)) {
            std::ifstream in(file.path());
            std::string line;
            while (std::getline(in, line)) {
                if (line.find("generating link map") != std::string::npos) ++libraries;
                const auto at = line.find("number of relocations:");
                if (at != std::string::npos)
                    relocations += std::stod(line.substr(at + sizeof("number of relocations:")));
            }
        }
        return {libraries, relocations};
    }
};

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_StartupToFirstTab(benchmark::State& state) {
    static const Scratch scratch;
    double hostMs = 0, bareMs = 0, hostCpuMs = 0, bareCpuMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        MustRun(scratch.Host(), scratch.env, &hostCpuMs);
        const auto t1 = Clock::now();
        MustRun(scratch.Bare(), scratch.env, &bareCpuMs);
        const auto t2 = Clock::now();
        hostMs += Milliseconds(t1 - t0);
        bareMs += Milliseconds(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["host_ms"] = hostMs / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["ratio"] = bareMs > 0 ? hostMs / bareMs : 0;
    state.counters["host_cpu_ms"] = hostCpuMs / n;
    state.counters["bare_cpu_ms"] = bareCpuMs / n;
    state.counters["cpu_ratio"] = bareCpuMs > 0 ? hostCpuMs / bareCpuMs : 0;
    const auto [hostLibs, hostRelocs] = scratch.Loaded(scratch.Host());
    const auto [bareLibs, bareRelocs] = scratch.Loaded(scratch.Bare());
    state.counters["host_libs"] = hostLibs;
    state.counters["bare_libs"] = bareLibs;
    state.counters["host_relocs"] = hostRelocs;
    state.counters["bare_relocs"] = bareRelocs;
}
BENCHMARK(BM_StartupToFirstTab)
    ->Iterations(5)
    ->Repetitions(3)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->Unit(benchmark::kMillisecond);

}  // namespace
