// Instrument file parsing against a plain read-and-sum of the same bytes, CSV export,
// and (with --peak-memory) the peak resident memory of one parse in a fresh process.
//
//   corvane_bench                     Google Benchmark runs
//   corvane_bench --peak-memory       peak memory of each parse, next to file and matrix sizes
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "corvane/agilent/chemstation.hpp"
#include "corvane/waters/masslynx.hpp"
#include "fixture_writers.hpp"
#include "io/text_file.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = elutra::corvane::fixtures;
using namespace elutra::corvane;

// Both generated instrument files use this count: the LC file holds 6000 scans, and so does the
// Waters function.
constexpr std::size_t scan_count = 6000;
constexpr std::size_t ms_pairs = 600;
constexpr std::size_t waters_pairs = 300;  // 8 bytes each: about the size of the .ms file

// Built once per process, on the first call, and named after the process id so that two runs at
// the same time keep separate fixtures. A child started by report_peak_memory never calls this,
// because it gets its file path as an argument.
fs::path work_folder() {
    // The static initialiser creates the folder only once; every later call returns the same path.
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / ("corvane-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// An LC .ms file: each scan holds 600 pairs with ascending m/z between 50 and 1000.
const fs::path& ms_path() {
    // The file is generated and written on the first call only; later calls return the cached
    // path.
    static const fs::path path = [] {
        // The fixed seed makes every run write the same bytes.
        std::mt19937 random(7);
        // 1000 and 20000 are the comment's m/z bounds of 50 and 1000, scaled by 20.
        std::uniform_int_distribution<int> mz(1000, 20000);
        std::uniform_int_distribution<int> word(0, 0xFFFF);
        fixtures::MsFile file;
        // The scans are sized up front and then filled in place by index.
        file.scans.resize(scan_count);
        for (std::size_t s = 0; s < scan_count; ++s) {
            // Scan times are 200 ms apart, starting at 200 ms, so scan 5999 sits at 1,200,000 ms.
            file.scans[s].time_ms = static_cast<std::uint32_t>(200 * (s + 1));
            std::vector<std::uint16_t> masses(ms_pairs);
            for (auto& m : masses) {
                m = static_cast<std::uint16_t>(mz(random));
            }
            // Only the ascending order is enforced; repeated masses within a scan are kept.
            std::sort(masses.begin(), masses.end());
            for (const auto m : masses) {
                file.scans[s].pairs.emplace_back(m, static_cast<std::uint16_t>(word(random)));
            }
        }
        const fs::path target = work_folder() / "MSD1.MS";
        fixtures::write_file(target, fixtures::ms_file(file));
        return target;
    }();
    return path;
}

// A Waters 8-byte function: 6000 scans of 300 pairs, keys 100 to 1000 m/z in 1/8 steps.
const fs::path& waters_path() {
    static const fs::path path = [] {
        std::mt19937 random(11);
        // Dividing by 8 maps 800 to 8000 onto 100 to 1000 m/z in steps of 1/8.
        std::uniform_int_distribution<int> eighths(800, 8000);
        std::uniform_real_distribution<double> value(0.0, 50000.0);
        fixtures::Bytes data;
        // The buffer is 6000 × 300 × 8 = 14,400,000 bytes, and pair i goes at byte offset 8·i.
        // Pairs follow one another scan after scan, with nothing in between.
        data.resize(scan_count * waters_pairs * 8);
        for (std::size_t i = 0; i < scan_count * waters_pairs; ++i) {
            data.le<std::uint64_t>(8 * i, fixtures::pair8(eighths(random) / 8.0, value(random)));
        }
        std::vector<float> times(scan_count);
        for (std::size_t s = 0; s < scan_count; ++s) {
            // Scan s is given time s/100, so the 6000 scans run from 0 to 59.99.
            times[s] = static_cast<float>(s) / 100.0F;
        }
        const fs::path target = work_folder() / "_FUNC001.DAT";
        fixtures::write_file(target, data);
        // The index sits next to the data file under the matching name. It is built from 300 pairs
        // per scan, the 8-byte pair size and the scan times.
        fixtures::write_file(work_folder() / "_FUNC001.IDX",
                             fixtures::waters_index(fixtures::consecutive_index(
                                 std::vector<std::uint32_t>(scan_count, waters_pairs), 8, times)));
        return target;
    }();
    return path;
}

// A version 81 FID trace of 2,000,000 double-delta points (about 4 MB), a noisy slow wave.
const fs::path& ch_path() {
    static const fs::path path = [] {
        std::mt19937 random(13);
        std::uniform_int_distribution<int> noise(-40, 40);
        // There are 2,000,000 points, one count each.
        std::vector<std::int64_t> counts(2'000'000);
        for (std::size_t i = 0; i < counts.size(); ++i) {
            // Each count is an offset plus a sine of amplitude 20000 with a period of about 31,416
            // points, plus noise in [-40, 40].
            counts[i] = 134406 + static_cast<std::int64_t>(20000 * std::sin(static_cast<double>(i) / 5000.0)) +
                        noise(random);
        }
        const fs::path target = work_folder() / "FID1A.CH";
        fixtures::write_file(target, fixtures::ch_double_delta("81", 0.0F, 14'400'000.0F, 1.0 / 7680, counts));
        return target;
    }();
    return path;
}

// This is the floor for parsing: read the whole file, then touch every byte so the read cannot be
// optimised away.
void read_and_sum(benchmark::State& state, const fs::path& path) {
    for (auto _ : state) {
        const std::string bytes = elutra::io::read_text_file(path);
        std::uint64_t sum = 0;
        for (const char c : bytes) {
            sum += static_cast<unsigned char>(c);
        }
        benchmark::DoNotOptimize(sum);
    }
    // Throughput is the file size times the iterations, the same formula the parse benchmarks use,
    // so their bytes per second can be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

void BM_MsReadFloor(benchmark::State& state) { read_and_sum(state, ms_path()); }
void BM_MsParse(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(chemstation::parse_ms(ms_path(), 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(ms_path())));
}
void BM_ChReadFloor(benchmark::State& state) { read_and_sum(state, ch_path()); }
void BM_ChParse81(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(chemstation::parse_ch(ch_path()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(ch_path())));
}
// The trace's output alone: its times and values, 16 bytes per point against the file's 2, in
// fresh memory as for a user's single parse.
void BM_ChOutputFloor(benchmark::State& state) {
    // The file is parsed once, outside the timed loop, only to learn the row count.
    const auto parsed = chemstation::parse_ch(ch_path());
    const auto rows = std::get<RowMatrix<double>>(parsed.data).rows();
    for (auto _ : state) {
        // Both buffers are allocated fresh on every iteration. setConstant writes every element of
        // the matrix, so each of its pages is really touched.
        std::vector<double> times(static_cast<std::size_t>(rows));
        RowMatrix<double> values(rows, 1);
        values.setConstant(1.0);
        benchmark::DoNotOptimize(times.data());
        benchmark::DoNotOptimize(values.data());
    }
    // The rate is measured against the input file's size, not the output's, so it reads directly
    // against BM_ChParse81.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(ch_path())));
}
void BM_WatersReadFloor(benchmark::State& state) { read_and_sum(state, waters_path()); }
void BM_WatersParse8(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(masslynx::parse_function(waters_path(), 0, '+'));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(waters_path())));
}
// What the parse's output alone costs: a fresh matrix of the parsed function's size, zeroed.
// Unlike the read floor's buffer, which the allocator hands back on every iteration, a matrix
// this large is fresh memory each time, as it is for a user's single parse.
void BM_WatersMatrixFloor(benchmark::State& state) {
    // The function is parsed once, outside the loop, only for the shape of its matrix.
    const auto parsed = masslynx::parse_function(waters_path(), 0, '+');
    const auto& matrix = std::get<RowMatrix<std::int64_t>>(parsed.data);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zero_matrix<std::int64_t>(static_cast<std::size_t>(matrix.rows()),
                                                           static_cast<std::size_t>(matrix.cols())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(waters_path())));
}
void BM_MsExportCsv(benchmark::State& state) {
    // The file is parsed once, so only the export is timed.
    const auto file = chemstation::parse_ms(ms_path(), 0);
    const fs::path target = work_folder() / "MSD1.csv";
    for (auto _ : state) {
        // Every iteration overwrites the same CSV file.
        file.export_csv(target);
    }
    // Unlike the other benchmarks, this one counts the size of the CSV it writes rather than the
    // input file.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(target)));
}

BENCHMARK(BM_MsReadFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MsParse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ChReadFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ChParse81)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ChOutputFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_WatersReadFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_WatersParse8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_WatersMatrixFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MsExportCsv)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The result is the element count times the element size; for example, a 1000 × 2 int64 matrix
// gives 16000 bytes. m(0, 0) sits inside sizeof, so it is never evaluated, even for an empty
// matrix.
std::size_t matrix_bytes(const DataFile& file) {
    return std::visit([](const auto& m) { return static_cast<std::size_t>(m.size()) * sizeof(m(0, 0)); }, file.data);
}

// Child process: parse once and exit, so its peak resident size belongs to that parse alone.
int parse_once(const std::string& kind, const fs::path& path) {
    // Any kind other than "ms" is parsed as a Waters function.
    const auto file = kind == "ms" ? chemstation::parse_ms(path, 0) : masslynx::parse_function(path, 0, '+');
    // The line is left without a newline: the parent ends it once the child exits, by appending
    // the peak resident size. Sizes are in decimal megabytes.
    std::printf("%-6s file %6.1f MB, output matrix %6.1f MB", kind.c_str(), fs::file_size(path) / 1e6,
                matrix_bytes(file) / 1e6);
    std::fflush(stdout);
    return 0;
}

// ms_path() and waters_path() are called while the list is built, before any fork, so the fixtures
// already exist and each child does nothing but parse. execl replaces the forked copy with a fresh
// image of this program, so the child's peak resident size does not inherit the parent's memory.
int report_peak_memory(const char* self) {
    for (const auto& [kind, path] : {std::pair<std::string, fs::path>{"ms", ms_path()}, {"waters", waters_path()}}) {
        // Flushing before the fork makes the parent's buffered text appear before the child's
        // line.
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            // The argument takes the form "kind:path"; main splits it at the first colon.
            const std::string argument = "--parse-once=" + kind + ":" + path.string();
            ::execl(self, self, argument.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        // ru_maxrss is in kilobytes on Linux; dividing by 1e3 gives decimal megabytes, and the
        // newline ends the child's line.
        std::printf(", peak resident %6.1f MB\n", usage.ru_maxrss / 1e3);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // 13 is the length of "--parse-once=".
    if (argc > 1 && std::strncmp(argv[1], "--parse-once=", 13) == 0) {
        const std::string spec = argv[1] + 13;
        const auto colon = spec.find(':');
        // The kind is the text before the first colon, and the path is everything after it, so a
        // path that itself contains colons arrives whole.
        return parse_once(spec.substr(0, colon), spec.substr(colon + 1));
    }
    if (argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0) {
        // /proc/self/exe lets the child run this same binary again.
        const int result = report_peak_memory("/proc/self/exe");
        // The fixtures are removed only here and after the benchmarks, never by the children.
        fs::remove_all(work_folder());
        return result;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(work_folder());
    return 0;
}
