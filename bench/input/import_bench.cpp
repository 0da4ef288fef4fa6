// Sample import of a folder shaped like a multi-channel GDGT run: 200 files of
// 6,000 rows by 25 columns ("RT (min)" and 24 m/z traces such as 1302.0), of which
// 12 traces are requested. Reports time per import and the peak memory the import
// adds, next to the size of the numbers it keeps.
//
//   input_import_bench [--folder=DIR] [benchmark flags]
//
// The folder (default: <temp>/elutra_import_bench) is written once and reused, so
// the pandas peer reads the very same files right after:
//
//   build/bench/input_import_bench && /usr/bin/python3 bench/input/peer_import.py
//
// cpu_ms_per_import counts the CPU time of all threads, which stays comparable
// when other work shares the machine; the wall time does not.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

#include "input/import_data.hpp"
#include "io/number_text.hpp"

namespace {

namespace fs = std::filesystem;
using elutra::input::read_data_concurrently;

constexpr int file_count = 200;
constexpr int row_count = 6000;
constexpr int trace_count = 24;
constexpr int requested_count = 12;

fs::path bench_folder = fs::temp_directory_path() / "elutra_import_bench";

std::vector<std::string> trace_labels() {
    std::vector<std::string> labels;
    for (int i = 0; i < trace_count; ++i) {
        labels.push_back(std::to_string(1000 + 12 * i));
    }
    return labels;
}

std::string file_name(int index) { return "S" + std::to_string(index + 1) + ".csv"; }

// Conversion's layout: time in minutes, then float intensities with a few peaks on noise.
std::string sample_text(int index) {
    std::mt19937 random(static_cast<std::uint32_t>(index));
    std::normal_distribution<float> noise(200.0f, 40.0f);
    std::string text = "RT (min)";
    for (const auto& label : trace_labels()) {
        text += "," + label + ".0";
    }
    text += '\n';
    for (int row = 0; row < row_count; ++row) {
        const double time = 0.01 * row;
        elutra::io::append_double(text, time);
        for (int trace = 0; trace < trace_count; ++trace) {
            const double peak = 5e4 * std::exp(-std::pow((time - 5.0 - 2.0 * trace) / 0.2, 2));
            text += ',';
            elutra::io::append_float(text, static_cast<float>(peak) + std::round(noise(random)));
        }
        text += '\n';
    }
    return text;
}

std::vector<std::string> ensure_folder() {
    std::vector<std::string> files;
    fs::create_directories(bench_folder);
    for (int i = 0; i < file_count; ++i) {
        files.push_back(file_name(i));
        const fs::path path = bench_folder / files.back();
        if (!fs::exists(path)) {
            std::ofstream(path, std::ios::binary) << sample_text(i);
        }
    }
    return files;
}

std::vector<std::string> requested_traces() {
    const auto labels = trace_labels();
    std::vector<std::string> requested;
    for (int i = 0; i < requested_count; ++i) {
        requested.push_back(labels[static_cast<std::size_t>(2 * i)]);
    }
    return requested;
}

// Resident and peak resident memory of this process, in bytes (Linux).
std::int64_t status_bytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            std::int64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return -1;
}

// Hands freed heap back to the system first, so that memory kept from an earlier
// iteration does not hide what this one needs.
void reset_peak_memory() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_ReadDataConcurrently(benchmark::State& state) {
    const auto files = ensure_folder();
    const auto traces = requested_traces();
    std::int64_t added_peak = 0;
    std::size_t kept_values = 0;
    const std::clock_t cpu_start = std::clock();
    for (auto _ : state) {
        reset_peak_memory();
        const std::int64_t before = status_bytes("VmRSS:");
        auto tables = read_data_concurrently(bench_folder, files, traces);
        added_peak = std::max(added_peak, status_bytes("VmHWM:") - before);
        kept_values = 0;
        for (const auto& table : tables) {
            kept_values += table.row_count() * (table.column_names().size() - 1);
        }
        benchmark::DoNotOptimize(tables);
    }
    const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    state.counters["cpu_ms_per_import"] = 1e3 * cpu_seconds / static_cast<double>(state.iterations());
    const double numeric_bytes = static_cast<double>(kept_values) * sizeof(double);
    state.counters["files_per_s"] = benchmark::Counter(file_count, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["numeric_MB"] = numeric_bytes / 1e6;
    state.counters["peak_added_MB"] = static_cast<double>(added_peak) / 1e6;
    state.counters["peak_over_numeric"] = static_cast<double>(added_peak) / numeric_bytes;
}
BENCHMARK(BM_ReadDataConcurrently)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--folder=")) {
            bench_folder = argument.substr(std::string("--folder=").size());
        } else {
            arguments.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
