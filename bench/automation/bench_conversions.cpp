// Variant text <-> number conversions against the C library's strtod / snprintf in the same run.
// Read the figures as ratios: Variant conversions over the baseline of the same direction.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/automation/format.h"
#include "platform/automation/number_text.h"
#include "platform/automation/variant.h"

namespace {

// The same eight values appear as text here and as numbers in kNumbers, so each direction is
// measured on matching inputs.
const std::array<const char*, 8> kTexts = {"42",   "-0.25",         "1234.5678", "3.14159265358979",
                                           "1e-7", "987654321.125", "0.1",       "-65535"};
const std::array<double, 8> kNumbers = {42,   -0.25,         1234.5678, 3.14159265358979,
                                        1e-7, 987654321.125, 0.1,       -65535};

// Each Variant and Format benchmark calls this before its timing loop, so setting the locale is
// never timed.
void SetLocale() {
    kw::SetUserLocale("en_US.UTF-8");
}

void BM_Baseline_Strtod(benchmark::State& state) {
    for (auto _ : state) {
        for (const char* text : kTexts) benchmark::DoNotOptimize(std::strtod(text, nullptr));
    }
    // Eight conversions per iteration, so items per second counts single conversions.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kTexts.size()));
}
BENCHMARK(BM_Baseline_Strtod);

void BM_Variant_TextToDouble(benchmark::State& state) {
    SetLocale();
    std::array<kw::Variant, kTexts.size()> values;
    for (std::size_t i = 0; i < kTexts.size(); ++i) values[i] = kw::Variant(kTexts[i]);
    for (auto _ : state) {
        for (const auto& value : values) benchmark::DoNotOptimize(value.toDouble());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kTexts.size()));
}
BENCHMARK(BM_Variant_TextToDouble);

void BM_Baseline_Snprintf(benchmark::State& state) {
    char buffer[64];
    for (auto _ : state) {
        for (const double number : kNumbers) {
            // %.15G keeps 15 significant digits. The std::string copy matches the Variant side,
            // which also produces a string.
            benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.15G", number));
            benchmark::DoNotOptimize(std::string(buffer));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kNumbers.size()));
}
BENCHMARK(BM_Baseline_Snprintf);

void BM_Variant_DoubleToText(benchmark::State& state) {
    SetLocale();
    std::array<kw::Variant, kNumbers.size()> values;
    for (std::size_t i = 0; i < kNumbers.size(); ++i) values[i] = kw::Variant(kNumbers[i]);
    for (auto _ : state) {
        for (const auto& value : values) benchmark::DoNotOptimize(value.toString());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kNumbers.size()));
}
BENCHMARK(BM_Variant_DoubleToText);

void BM_Baseline_SnprintfFixed(benchmark::State& state) {
    char buffer[64];
    for (auto _ : state) {
        for (const double number : kNumbers) {
            // %.3f rounds to three decimals, so 1234.5678 gives "1234.568", with no thousands
            // grouping.
            benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.3f", number));
            benchmark::DoNotOptimize(std::string(buffer));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kNumbers.size()));
}
BENCHMARK(BM_Baseline_SnprintfFixed);

void BM_Format_GroupedThreeDecimals(benchmark::State& state) {
    SetLocale();
    for (auto _ : state) {
        for (const double number : kNumbers) {
            benchmark::DoNotOptimize(kw::Format(kw::Variant(number), "#,##0.000"));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kNumbers.size()));
}
BENCHMARK(BM_Format_GroupedThreeDecimals);

}  // namespace
