// An FID method applied to a folder of N GC-FID runs (15,001 points, 17 n-alkanes each), copies of
// the examples writer's five exports: the whole method path (import, detection, fits with their
// area ensembles, label matching, FID_output.json, the result tables and the audit), reported as
// runs per second. 20 runs by default; ELUTRA_FID_RUNS=N for a larger folder, with its peak memory
// from /usr/bin/time:
//
//   ELUTRA_FID_RUNS=1000 /usr/bin/time -v build/bench/integration_fid_batch_bench

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <sstream>
#include <string>

#include "examples/make_examples.hpp"
#include "examples/text_examples.hpp"
#include "fid/window/fid_method_run.hpp"
#include "figure/application.hpp"

namespace {
namespace fs = std::filesystem;
using namespace elutra;

// Every alkane of the first example run, labelled at its apex.
model::Method alkane_method(const std::vector<examples::SyntheticSample>& runs) {
    model::Method method;
    method.mode = model::Mode::fid;
    for (const auto& peak : runs.front().peaks) method.labels.push_back({peak.compound, peak.apex()});
    return method;
}

struct FidFolder {
    fs::path path;
    model::Method method;
};

// N exports cycling through the five example runs.
FidFolder fid_folder(std::size_t count) {
    const fs::path root = fs::temp_directory_path() / "elutra_fid_batch_bench";
    const fs::path examples = root / "examples" / examples::gc_fid_folder;
    fs::remove_all(examples);
    const std::vector<examples::SyntheticSample> runs = examples::write_gc_fid_exports(examples);
    const fs::path folder = root / fmt::format("runs_{}", count);
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (std::size_t i = 0; i < count; ++i) {
        fs::copy_file(examples / fmt::format("GC_{:02}.txt", i % runs.size() + 1), folder / fmt::format("R{:05}.txt", i + 1));
    }
    return {folder, alkane_method(runs)};
}

void FidMethodRun(benchmark::State& state) {
    // The run draws no window, but its figures need a Qt application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    figure::ensure_application();
    const auto count = static_cast<std::size_t>(state.range(0));
    const FidFolder folder = fid_folder(count);
    std::ostringstream out;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder.path / "Elutra output");
        state.ResumeTiming();
        if (!fid::run_fid_method(folder.method, {}, folder.path, out)) state.SkipWithError("a run was not integrated");
    }
    state.counters["runs/s"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

// The folder size: ELUTRA_FID_RUNS, 20 when unset.
void folder_size(benchmark::internal::Benchmark* benchmark) {
    const char* given = std::getenv("ELUTRA_FID_RUNS");
    benchmark->Arg(given != nullptr ? std::stol(given) : 20);
}

}  // namespace

BENCHMARK(FidMethodRun)->Apply(folder_size)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

BENCHMARK_MAIN();
