// Hot paths of the numerical core, timed on the inputs that peer_scipy.py times in scipy.

#include <benchmark/benchmark.h>

#include "bench_data.hpp"
#include "numeric/curve_models.hpp"
#include "numeric/least_squares.hpp"
#include "numeric/polynomial_baseline.hpp"
#include "numeric/std_distribution.hpp"

namespace elutra::numeric::bench {
namespace {

const std::vector<double>& trace() {
    static const std::vector<double> y = long_trace();
    return y;
}

void fit(benchmark::State& state, int components, std::size_t samples) {
    const FitProblem problem = gaussian_problem(components, samples);
    const CurveModel model = multi_gaussian_model(static_cast<std::size_t>(components));
    // scipy's least_squares, the peer, computes no covariance either.
    const FitOptions options{.lower = problem.lower, .upper = problem.upper, .max_evaluations = 4000, .with_covariance = false};
    std::size_t evaluations = 0;
    double sum_of_squares = 0.0;
    for (auto _ : state) {
        const FitResult result = curve_fit(model, problem.x, problem.y, problem.start, options);
        evaluations = result.evaluations;
        sum_of_squares = result.sum_of_squares;
        benchmark::DoNotOptimize(result.parameters.data());
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);  // scipy's nfev is the peer's figure
    state.counters["sum_of_squares"] = sum_of_squares;  // the peer checks it reaches the same optimum
}
BENCHMARK_CAPTURE(fit, single_gaussian_200, 1, 200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fit, four_gaussians_600, 4, 600)->Unit(benchmark::kMicrosecond);

void polynomial_baseline_5(benchmark::State& state) {
    const std::vector<double> y(trace().begin(), trace().begin() + 3000);
    for (auto _ : state) benchmark::DoNotOptimize(modified_polynomial_baseline(y, 5, 1000, 1e-4));
}
BENCHMARK(polynomial_baseline_5)->Unit(benchmark::kMillisecond);

void std_distribution_3000(benchmark::State& state) {
    const std::vector<double> y(trace().begin(), trace().begin() + 3000);
    for (auto _ : state) benchmark::DoNotOptimize(std_distribution_mask(y));
}
BENCHMARK(std_distribution_3000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace elutra::numeric::bench

BENCHMARK_MAIN();
