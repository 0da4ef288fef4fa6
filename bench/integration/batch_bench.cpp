// A method applied to a folder of N HPLC samples (15 traces × 3,000 points each), copies of the
// examples writer's five runs: the whole batch path (import, alignment, picks, fits, records,
// figures, audit), reported as samples per second. 20 samples by default; --samples=N for a
// larger folder, with its peak memory from /usr/bin/time:
//
//   /usr/bin/time -v build/bench/integration_batch_bench --samples=1000

#include <benchmark/benchmark.h>

#include <QApplication>

#include <filesystem>
#include <fmt/format.h>
#include <sstream>
#include <string>
#include <string_view>

#include "examples/gdgt_design.hpp"
#include "examples/make_examples.hpp"
#include "figure/application.hpp"
#include "integration/batch_run.hpp"

namespace {
namespace fs = std::filesystem;
using namespace elutra;

// The picks of the first example run: every peak at its apex, the standard in its own group.
model::Method example_method() {
    model::Method method;
    method.normalization = model::MethodNormalization{"744", model::TimeWindow{io::Number(10.0), io::Number(30.0)}};
    method.groups = {{"Reference", {io::Number(10.0), io::Number(30.0)}},
                     {"Lipids", {io::Number(5.0), io::Number(60.0)}}};
    const std::vector<examples::SyntheticSample> samples = examples::gdgt_samples();
    for (const auto& peak : samples.front().peaks) {
        method.compounds.push_back({peak.compound, peak.trace == "744" ? "Reference" : "Lipids", peak.trace,
                                    peak.apex(), model::default_rt_tolerance});
    }
    return method;
}

// N sample files cycling through the five example runs.
fs::path sample_folder(std::size_t count) {
    const fs::path root = fs::temp_directory_path() / "elutra_batch_bench";
    const fs::path examples = root / "examples";
    if (!fs::exists(examples / examples::hplc_csv_folder)) examples::make_examples(examples);
    const fs::path folder = root / fmt::format("samples_{}", count);
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (std::size_t i = 0; i < count; ++i) {
        fs::copy_file(examples / examples::hplc_csv_folder / fmt::format("S0{}.csv", i % 5 + 1),
                      folder / fmt::format("B{:05}.csv", i + 1));
    }
    return folder;
}

void BatchRun(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const fs::path folder = sample_folder(count);
    const model::Method method = example_method();
    std::ostringstream out;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder / "Output_Elutra");
        state.ResumeTiming();
        const integration::BatchResult result =
            integration::integrate_with_method(method, folder.string(), {.out = &out});
        if (!result.complete() || result.samples.size() != count) state.SkipWithError("the batch did not finish");
    }
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

// The folder size from "--samples=N", taken out of the arguments; 20 when absent.
long sample_count(int& argc, char** argv) {
    constexpr std::string_view flag = "--samples=";
    long count = 20;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with(flag)) {
            count = std::stol(std::string(argument.substr(flag.size())));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    elutra::figure::ensure_application();
    benchmark::RegisterBenchmark("BatchRun", BatchRun)
        ->Arg(sample_count(argc, argv))
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
