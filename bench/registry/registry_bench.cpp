// Reading settings from the registry store against reading the same settings from a hash map in
// memory (std::unordered_map): the store's cost over the map is a comparison of the hive's change
// counter, the folding of the name and its look-up in the key. Each registry benchmark times the
// map baseline over the same names in the same run and reports the ratio as the counter "x_map".
// Three repetitions; the counter's min and median over them are reported (the _min and _median
// rows). Run with --benchmark_counters_tabular=true for a table.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"

namespace {

constexpr std::string_view kOptions = "Software\\Quorvane\\Keelwise\\Options";

// The per-user option names, as the options component reads them.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = {
        "UNCPaths",      "ConfirmDelete", "ConfirmCancel",   "SmallButtons",  "SmallTreeIcons",
        "Toolbar",       "StatusBar",     "RefreshInterval", "LoadScheduler", "UnloadScheduler",
        "DBCompact",     "DebugLog",      "AppIcons",        "ShowProgress",  "UseEnd",
        "BeepAfterSync", "PreviewPrompt", "TraceAgentReq",   "FourPaneView",  "TraceMemory"};
    return names;
}

namespace kwtest_scratch {
// A scratch folder for a benchmark's hives, removed afterwards.
struct Folder {
    std::filesystem::path dir;
    Folder() {
        char tmpl[] = "/tmp/kwreg-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};
}  // namespace kwtest_scratch

struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<kw::RegistryStore> store;
    std::unordered_map<std::string, std::uint32_t> map;

    Fixture() {
        char tmpl[] = "/tmp/kwreg-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        store = std::make_unique<kw::RegistryStore>(
            kw::RegHivePaths{dir / "user.reg", dir / "machine.reg"});
        kw::RegKey key;
        store->createKey(kw::HKEY_CURRENT_USER, kOptions, kw::KEY_ALL_ACCESS, key);
        std::uint32_t i = 0;
        for (const auto& n : Names()) {
            key.setDword(n, i);
            map.emplace(n, i);
            ++i;
        }
        key.setString("DefaultTime", "09:00");
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

double Lowest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

Fixture& Shared() {
    static Fixture f;
    return f;
}

// Nanoseconds for `iterations` map lookups over the names.
double MapNs(std::int64_t iterations) {
    const auto& map = Shared().map;
    const auto& names = Names();
    std::uint64_t sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < iterations; ++i) {
        auto it = map.find(names[static_cast<std::size_t>(i) % names.size()]);
        sum += it->second;
        benchmark::DoNotOptimize(sum);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

void BM_MapLookup(benchmark::State& state) {
    const auto& map = Shared().map;
    const auto& names = Names();
    std::size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(names[i++ % names.size()]);
        benchmark::DoNotOptimize(it->second);
    }
}
BENCHMARK(BM_MapLookup);

void BM_RegistryQueryDword(benchmark::State& state) {
    kw::RegKey key;
    Shared().store->openKey(kw::HKEY_CURRENT_USER, kOptions, kw::KEY_READ, key);
    const auto& names = Names();
    std::size_t i = 0;
    std::uint32_t v = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        key.queryDword(names[i++ % names.size()], v);
        benchmark::DoNotOptimize(v);
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["x_map"] = ns / MapNs(state.iterations());
}
BENCHMARK(BM_RegistryQueryDword)->Repetitions(3)->ComputeStatistics("min", Lowest);

void BM_RegistryQueryString(benchmark::State& state) {
    kw::RegKey key;
    Shared().store->openKey(kw::HKEY_CURRENT_USER, kOptions, kw::KEY_READ, key);
    std::string s;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        key.queryString("DefaultTime", s);
        benchmark::DoNotOptimize(s.data());
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["x_map"] = ns / MapNs(state.iterations());
}
BENCHMARK(BM_RegistryQueryString)->Repetitions(3)->ComputeStatistics("min", Lowest);

// What every read cost before the change counter: one stat of the hive file.
void BM_HiveStatOnly(benchmark::State& state) {
    const std::string file = (Shared().dir / "user.reg").string();
    struct stat st {};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ::stat(file.c_str(), &st);
        benchmark::DoNotOptimize(st.st_size);
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["x_map"] = ns / MapNs(state.iterations());
}
BENCHMARK(BM_HiveStatOnly)->Repetitions(3)->ComputeStatistics("min", Lowest);

// Open, read one value, close: the pattern of code that opens the options key for each read.
void BM_RegistryOpenQueryClose(benchmark::State& state) {
    const auto& names = Names();
    std::size_t i = 0;
    std::uint32_t v = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        kw::RegKey key;
        Shared().store->openKey(kw::HKEY_CURRENT_USER, kOptions, kw::KEY_READ, key);
        key.queryDword(names[i++ % names.size()], v);
        benchmark::DoNotOptimize(v);
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["x_map"] = ns / MapNs(state.iterations());
}
BENCHMARK(BM_RegistryOpenQueryClose)->Repetitions(3)->ComputeStatistics("min", Lowest);

// A value read from a key of N values against a look-up in a hash map of the same N names: the
// ratio stays flat as N grows (10, 1,000, 100,000) when a read costs no search along the values.
void BM_RegistryReadScaling(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const kwtest_scratch::Folder scratch;
    kw::RegistryStore store({scratch.dir / "user.reg", scratch.dir / "machine.reg"});
    std::string text =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Scaling]\n";
    std::vector<std::string> names;
    std::unordered_map<std::string, std::uint32_t> map;
    for (std::size_t i = 0; i < n; ++i) {
        names.push_back("Value" + std::to_string(i));
        text += "\"" + names.back() + "\"=dword:00000001\n";
        map.emplace(names.back(), 1);
    }
    store.importText(text, "scaling");
    kw::RegKey key;
    store.openKey(kw::HKEY_CURRENT_USER, "Software\\Scaling", kw::KEY_READ, key);
    // A fixed, spread-out order of names, the same for both.
    std::vector<std::size_t> order(4096);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = (i * 2654435761u) % n;
    std::uint32_t v = 0;
    std::size_t i = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        key.queryDword(names[order[i++ % order.size()]], v);
        benchmark::DoNotOptimize(v);
    }
    const double storeNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::uint64_t sum = 0;
    start = std::chrono::steady_clock::now();
    for (std::int64_t k = 0; k < state.iterations(); ++k) {
        sum += map.find(names[order[static_cast<std::size_t>(k) % order.size()]])->second;
        benchmark::DoNotOptimize(sum);
    }
    const double mapNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["x_map"] = storeNs / mapNs;
}
BENCHMARK(BM_RegistryReadScaling)
    ->Arg(10)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Repetitions(3)
    ->ComputeStatistics("min", Lowest);

// A change stored durably (lock, write, fsync, rename): for scale, not compared with the map.
void BM_RegistrySetDword(benchmark::State& state) {
    kw::RegKey key;
    Shared().store->openKey(kw::HKEY_CURRENT_USER, kOptions, kw::KEY_ALL_ACCESS, key);
    std::uint32_t n = 0;
    for (auto _ : state) key.setDword("ShowProgress", ++n);
}
BENCHMARK(BM_RegistrySetDword)->Iterations(200);

// Applying an import of N values into one key against putting the same N folded names into a hash
// map: "x_map" stays flat as N grows when finding a value costs no search along the key's values.
void BM_ImportValuesIntoOneKey(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::string text =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Many]\n";
    for (std::size_t i = 0; i < n; ++i)
        text += "\"Value" + std::to_string(i) + "\"=dword:00000001\n";
    std::vector<kw::RegTextOp> ops;
    kw::RegTextError error;
    kw::ParseRegText(text, ops, error);
    double treeNs = 0;
    double mapNs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        kw::RegNode tree;
        kw::ApplyRegOps(tree, kw::HKEY_CURRENT_USER, ops, error);
        benchmark::DoNotOptimize(tree);
        treeNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                      .count();
        start = std::chrono::steady_clock::now();
        std::unordered_map<std::string, std::uint32_t> map;
        for (const auto& op : ops)
            if (op.kind == kw::RegTextOp::Kind::SetValue) map[kw::FoldName(op.name)] = 1;
        benchmark::DoNotOptimize(map);
        mapNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                     .count();
    }
    state.counters["x_map"] = treeNs / mapNs;
}
BENCHMARK(BM_ImportValuesIntoOneKey)
    ->Arg(4'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ComputeStatistics("min", Lowest);

}  // namespace
