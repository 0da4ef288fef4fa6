// Converts folders of synthetic .D directories (one LC MS file each, 15 GDGT ion traces) and
// reports .D directories converted per second and the process's peak resident memory.
//   BM_HplcToCsv/20/3000:  20 directories of 3,000 scans (throughput on large files)
//   BM_HplcToCsv/400/300: 400 directories of 300 scans (a lab-scale batch: memory must stay flat)
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "conversion/hplc_to_csv.hpp"
#include "fixture_writers.hpp"

namespace {
namespace fs = std::filesystem;
namespace fx = elutra::corvane::fixtures;

constexpr std::uint16_t kIons[] = {744, 1302, 1300, 1298, 1296, 1292, 1050, 1048, 1046, 1036, 1034, 1032, 1022, 1020, 1018};

fs::path make_folder(std::int64_t directories, std::int64_t scans) {
    const fs::path folder = fs::temp_directory_path() / ("elutra_bench_hplc_" + std::to_string(::getpid()));
    fx::MsFile file;
    for (std::uint32_t scan = 0; scan < static_cast<std::uint32_t>(scans); ++scan) {
        fx::MsScan ms_scan{scan * 1000, {}};
        for (const auto ion : kIons) {
            ms_scan.pairs.emplace_back(static_cast<std::uint16_t>(ion * 20),
                                       fx::abundance_word(static_cast<std::uint16_t>((scan * 7 + ion) % 16000), 1));
        }
        file.scans.push_back(std::move(ms_scan));
    }
    const fx::Bytes bytes = fx::ms_file(file);
    for (std::int64_t i = 1; i <= directories; ++i) {
        const fs::path directory = folder / ("S" + std::to_string(i) + ".D");
        fs::create_directories(directory);
        fx::write_file(directory / "MSD1.MS", bytes);
    }
    return folder;
}

double peak_resident_megabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kilobytes on Linux
}

void BM_HplcToCsv(benchmark::State& state) {
    const std::int64_t directories = state.range(0);
    const fs::path folder = make_folder(directories, state.range(1));
    const double before = peak_resident_megabytes();
    for (auto _ : state) {
        std::istringstream in;
        std::ostringstream progress;
        const auto result = elutra::conversion::hplc_to_csv(folder.string(), std::nullopt, in, progress);
        benchmark::DoNotOptimize(result.files_exported.size());
    }
    state.SetItemsProcessed(state.iterations() * directories);
    state.counters["peak_rss_MB"] = peak_resident_megabytes();
    state.counters["peak_rss_growth_MB"] = peak_resident_megabytes() - before;
    state.SetLabel("items/s = .D directories converted per second");
    fs::remove_all(folder);
}
BENCHMARK(BM_HplcToCsv)->Args({20, 3000})->Args({400, 300})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
