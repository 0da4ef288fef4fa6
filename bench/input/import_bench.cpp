// Sample import of a folder shaped like a multi-channel GDGT run: 200 files of
// 6,000 rows by 25 columns ("RT (min)" and 24 m/z traces such as 1302.0), of which
// 12 traces are requested; and of one file of 1,000,000 rows of the same shape.
// Reports time per import and the peak memory the import adds, next to the size of
// the numbers it keeps.
//
//   input_import_bench [--folder=DIR] [--write-reference=FILE] [benchmark flags]
//
// The folder (default: <temp>/elutra_import_bench) is written once and reused, so
// the pandas peer reads the very same files right after. --write-reference writes
// what Elutra imports from them (per file and column: rows, sum, first and last
// value) and exits; peer_import.py checks pandas reads the same before it times:
//
//   build/bench/input_import_bench --write-reference=/tmp/elutra_import.txt
//   /usr/bin/python3 bench/input/peer_import.py --reference /tmp/elutra_import.txt
//
// Times are wall-clock with the CPU time of every thread beside them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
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
constexpr int long_row_count = 1'000'000;
const std::string long_file = "long.csv";  // in a folder of its own beside the 200 files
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
std::string sample_text(int index, int rows = row_count) {
    std::mt19937 random(static_cast<std::uint32_t>(index));
    std::normal_distribution<float> noise(200.0f, 40.0f);
    std::string text = "RT (min)";
    for (const auto& label : trace_labels()) {
        text += "," + label + ".0";
    }
    text += '\n';
    for (int row = 0; row < rows; ++row) {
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

fs::path long_folder() { return bench_folder / "long"; }

void ensure_long_file() {
    fs::create_directories(long_folder());
    if (!fs::exists(long_folder() / long_file)) {
        std::ofstream(long_folder() / long_file, std::ios::binary) << sample_text(0, long_row_count);
    }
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

void import_and_count(benchmark::State& state, const fs::path& folder, const std::vector<std::string>& files) {
    const auto traces = requested_traces();
    std::int64_t added_peak = 0;
    std::size_t kept_values = 0;
    for (auto _ : state) {
        reset_peak_memory();
        const std::int64_t before = status_bytes("VmRSS:");
        auto tables = read_data_concurrently(folder, files, traces);
        added_peak = std::max(added_peak, status_bytes("VmHWM:") - before);
        kept_values = 0;
        for (const auto& table : tables) {
            kept_values += table.row_count() * (table.column_names().size() - 1);
        }
        benchmark::DoNotOptimize(tables);
    }
    const double numeric_bytes = static_cast<double>(kept_values) * sizeof(double);
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(files.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["numeric_MB"] = numeric_bytes / 1e6;
    state.counters["peak_added_MB"] = static_cast<double>(added_peak) / 1e6;
    state.counters["peak_over_numeric"] = static_cast<double>(added_peak) / numeric_bytes;
}

void BM_ReadDataConcurrently(benchmark::State& state) { import_and_count(state, bench_folder, ensure_folder()); }
BENCHMARK(BM_ReadDataConcurrently)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);

void BM_ReadOneMillionRowFile(benchmark::State& state) {
    ensure_long_file();
    import_and_count(state, long_folder(), {long_file});
}
BENCHMARK(BM_ReadOneMillionRowFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

// One line per kept column of every file: file, column, rows, sum, first and last value.
void write_reference(const fs::path& reference) {
    std::ofstream out(reference);
    out.precision(17);
    const auto write = [&](const fs::path& folder, const std::vector<std::string>& files) {
        const auto tables = read_data_concurrently(folder, files, requested_traces());
        for (std::size_t f = 0; f < files.size(); ++f) {
            for (const auto& name : tables[f].column_names()) {
                if (name == elutra::input::sample_name_column) continue;
                const auto values = tables[f].column(name);
                double sum = 0.0;
                for (const double value : values) sum += value;
                out << files[f] << '\t' << name << '\t' << values.size() << '\t' << sum << '\t' << values.front()
                    << '\t' << values.back() << '\n';
            }
        }
    };
    write(bench_folder, ensure_folder());
    ensure_long_file();
    write(long_folder(), {long_file});
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments;
    fs::path reference;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--folder=")) {
            bench_folder = argument.substr(std::string("--folder=").size());
        } else if (argument.starts_with("--write-reference=")) {
            reference = argument.substr(std::string("--write-reference=").size());
        } else {
            arguments.push_back(argv[i]);
        }
    }
    if (!reference.empty()) {
        write_reference(reference);
        return 0;
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
