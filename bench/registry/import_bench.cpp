// Importing a key with many sibling subkeys, in an order that is not the order of their names,
// against parsing the same text alone (the baseline, timed in the same run): the import's cost
// over the parse is adding the keys to the hive's tree, putting them in name order, and writing
// the hive. The counter "x_parse" is the import's time over the parse's; "us_per_key" the
// import's time per key. Both stay flat from 20,000 to 200,000 keys when the import takes time
// in proportion to the keys (a search or an insertion that moves the keys after it would make
// them grow tenfold). Run with --benchmark_counters_tabular=true for a table.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"

namespace {

// `count` sibling keys, each with a value, shuffled.
std::string SiblingsText(std::int64_t count) {
    std::vector<std::int64_t> order(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    std::mt19937 random(31);
    std::shuffle(order.begin(), order.end(), random);
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    char line[96];
    for (const std::int64_t i : order) {
        std::snprintf(line, sizeof line,
                      "[HKEY_CURRENT_USER\\Software\\Many\\Key%lld]\n\"N\"=dword:%08llx\n\n",
                      static_cast<long long>(i), static_cast<unsigned long long>(i));
        text += line;
    }
    return text;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ImportSiblingKeys(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    const std::string text = SiblingsText(count);
    double importSeconds = 0;
    double parseSeconds = 0;
    for (auto _ : state) {
        char tmpl[] = "/tmp/kwreg-import-XXXXXX";
        const std::filesystem::path dir = ::mkdtemp(tmpl);
        {
            kw::RegistryStore store({dir / "user.reg", dir / "machine.reg"});
            auto start = std::chrono::steady_clock::now();
            if (store.importText(text, "many.reg") != kw::regerr::Success) {
                state.SkipWithError(kw::RegLastErrorMessage().c_str());
            }
            importSeconds += Seconds(start);

            start = std::chrono::steady_clock::now();
            std::vector<kw::RegTextOp> ops;
            kw::RegTextError error;
            kw::ParseRegText(text, ops, error);
            benchmark::DoNotOptimize(ops.data());
            parseSeconds += Seconds(start);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    state.counters["x_parse"] = importSeconds / parseSeconds;
    state.counters["us_per_key"] =
        importSeconds * 1e6 / static_cast<double>(count * state.iterations());
    state.counters["import_s"] = importSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ImportSiblingKeys)
    ->Arg(20'000)
    ->Arg(200'000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
