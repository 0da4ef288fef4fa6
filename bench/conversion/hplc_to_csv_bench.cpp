// Converts a folder of 20 synthetic .D directories (one LC MS file each: 3,000 scans of
// 15 GDGT ion traces) and reports .D directories converted per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "conversion/hplc_to_csv.hpp"
#include "fixture_writers.hpp"

namespace {
namespace fs = std::filesystem;
namespace fx = elutra::corvane::fixtures;

constexpr int kDirectories = 20;
constexpr std::uint32_t kScans = 3000;
constexpr std::uint16_t kIons[] = {744, 1302, 1300, 1298, 1296, 1292, 1050, 1048, 1046, 1036, 1034, 1032, 1022, 1020, 1018};

fs::path make_folder() {
    const fs::path folder = fs::temp_directory_path() / ("elutra_bench_hplc_" + std::to_string(::getpid()));
    fx::MsFile file;
    for (std::uint32_t scan = 0; scan < kScans; ++scan) {
        fx::MsScan ms_scan{scan * 1000, {}};
        for (const auto ion : kIons) {
            ms_scan.pairs.emplace_back(static_cast<std::uint16_t>(ion * 20),
                                       fx::abundance_word(static_cast<std::uint16_t>((scan * 7 + ion) % 16000), 1));
        }
        file.scans.push_back(std::move(ms_scan));
    }
    const fx::Bytes bytes = fx::ms_file(file);
    for (int i = 1; i <= kDirectories; ++i) {
        const fs::path directory = folder / ("S" + std::to_string(i) + ".D");
        fs::create_directories(directory);
        fx::write_file(directory / "MSD1.MS", bytes);
    }
    return folder;
}

void BM_HplcToCsv(benchmark::State& state) {
    const fs::path folder = make_folder();
    for (auto _ : state) {
        std::istringstream in;
        std::ostringstream progress;
        const auto result = elutra::conversion::hplc_to_csv(folder.string(), std::nullopt, in, progress);
        benchmark::DoNotOptimize(result.files_exported.size());
    }
    state.SetItemsProcessed(state.iterations() * kDirectories);
    state.SetLabel("items/s = .D directories converted per second");
    fs::remove_all(folder);
}
BENCHMARK(BM_HplcToCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
