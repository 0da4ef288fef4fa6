// corvane::read of the example .D and .raw folders, the yardstick of elutra.read from Python
// (bench/python/read_speed.py runs this program and compares the medians).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "corvane/reader.hpp"
#include "examples/make_examples.hpp"

namespace {
namespace fs = std::filesystem;

// The example folders, written once per run (the same bytes as `elutra-cli make-examples`).
class Examples {
public:
    Examples() : _root(fs::temp_directory_path() / ("elutra_read_bench_" + std::to_string(::getpid()))) {
        elutra::examples::make_examples(_root);
    }
    Examples(const Examples&) = delete;
    Examples& operator=(const Examples&) = delete;
    ~Examples() {
        std::error_code ignored;
        fs::remove_all(_root, ignored);
    }
    [[nodiscard]] std::string path(const char* folder) const { return (_root / folder).string(); }

private:
    fs::path _root;
};

const Examples& examples() {
    static const Examples written;
    return written;
}

void read_folder(benchmark::State& state, const char* folder) {
    const std::string path = examples().path(folder);
    for (auto _ : state) benchmark::DoNotOptimize(elutra::corvane::read(path));
}

void BM_ReadAgilentD(benchmark::State& state) { read_folder(state, "agilent_raw/S01.D"); }
void BM_ReadWatersRaw(benchmark::State& state) { read_folder(state, "waters_raw/W01.raw"); }

}  // namespace

BENCHMARK(BM_ReadAgilentD)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReadWatersRaw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_MAIN();
