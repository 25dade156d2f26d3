// Timing a piece of the project against its raw baseline inside one benchmark.
//
// The layer and the baseline run in turns in every iteration, so that both see the same load of
// a shared, noisy machine; each benchmark then reports layer_us and raw_us (microseconds per
// iteration) and ratio = layer / raw. Work that must not be timed (making the values of the next
// iteration) stays outside the Layer/Raw calls.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <type_traits>
#include <utility>

namespace kw::bench {

// Time spent in the layer and in the baseline, summed over the iterations of one benchmark.
class PairTimer {
  public:
    template <class F>
    void Layer(F&& work) {
        layerNs_ += Timed(std::forward<F>(work));
    }
    template <class F>
    void Raw(F&& work) {
        rawNs_ += Timed(std::forward<F>(work));
    }
    double LayerNs() const { return layerNs_; }
    double RawNs() const { return rawNs_; }

    // Sets the counters layer_us, raw_us and ratio of the benchmark.
    void Report(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        if (n <= 0) return;
        state.counters["layer_us"] = layerNs_ / n / 1000;
        state.counters["raw_us"] = rawNs_ / n / 1000;
        state.counters["ratio"] = rawNs_ > 0 ? layerNs_ / rawNs_ : 0;
    }

  private:
    using Clock = std::chrono::steady_clock;

    // Runs the work once and gives its duration; a result is kept from the optimiser.
    template <class F>
    static double Timed(F&& work) {
        const auto start = Clock::now();
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            work();
        } else {
            auto result = work();
            benchmark::DoNotOptimize(result);
        }
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }

    double layerNs_ = 0;
    double rawNs_ = 0;
};

// Runs layer() and raw() once each per iteration and reports both and their ratio.
template <class Layer, class Raw>
PairTimer Compare(benchmark::State& state, Layer&& layer, Raw&& raw) {
    PairTimer timer;
    for (auto _ : state) {
        timer.Layer(layer);
        timer.Raw(raw);
    }
    timer.Report(state);
    return timer;
}

}  // namespace kw::bench
