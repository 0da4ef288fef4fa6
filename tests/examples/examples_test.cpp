/*
 * Checks the generated example data against its own truth files. A suite fixture writes every
 * example folder once into a per-process temporary folder, read_truth turns each folder's truth
 * JSON into per-sample peak lists, and the tests read the written traces back through the
 * instrument readers, converters and importers, then integrate them against those true areas.
 * expect_areas_match is the shared check, reached through expect_csv_matches_truth for CSV output
 * or called directly on imported FID data. The repeatability test compares a second generation
 * with the one SetUpTestSuite wrote.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "conversion/hplc_to_csv.hpp"
#include "conversion/ic_ms_to_csv.hpp"
#include "corvane/reader.hpp"
#include "examples/examples_commands.hpp"
#include "examples/instrument_examples.hpp"
#include "examples/make_examples.hpp"
#include "examples/normal_noise.hpp"
#include "examples/synthetic_trace.hpp"
#include "examples/truth_file.hpp"
#include "fid/import_data.hpp"
#include "input/data_schema.hpp"
#include "io/csv_reader.hpp"
#include "io/json.hpp"
#include "io/text_file.hpp"
#include "numeric/simpson.hpp"

namespace elutra::examples {
namespace {
namespace fs = std::filesystem;

// The examples are written once for the whole suite: they take a few seconds.
class Examples : public ::testing::Test {
protected:
    // The process id in the folder name keeps concurrent runs apart, and remove_all first clears
    // anything left under the same name. root and written are created here and deleted in
    // TearDownTestSuite, so folder() may only be called while the suite is set up.
    static void SetUpTestSuite() {
        root = new fs::path(fs::temp_directory_path() / ("elutra examples " + std::to_string(::getpid())));
        fs::remove_all(*root);
        written = new std::vector<fs::path>(make_examples(*root / "first"));
    }
    // Removing root also removes every folder the tests write beside "first", such as the
    // converted outputs and the second generation.
    static void TearDownTestSuite() {
        fs::remove_all(*root);
        delete written;
        delete root;
    }
    // folder("") is the "first" folder itself, which the repeatability test walks as a whole.
    static fs::path folder(std::string_view name) { return *root / "first" / name; }

    static fs::path* root;
    static std::vector<fs::path>* written;
};
fs::path* Examples::root = nullptr;
std::vector<fs::path>* Examples::written = nullptr;

// One compound's peak from the truth file: the recorded area and retention time, plus the curve
// parameters rebuilt as a SyntheticPeak so tests can evaluate or integrate the true shape.
struct TruePeak {
    std::string compound;
    std::string trace;
    double area;
    double retention_time;
    SyntheticPeak shape;
};
using Truth = std::map<std::string, std::vector<TruePeak>>;  // sample name -> peaks

// "samples" is an object keyed by sample name whose values are objects keyed by compound. Because
// Truth is a std::map, samples come out sorted by name, while compounds keep their order in the
// JSON.
Truth read_truth(const fs::path& folder) {
    const io::JsonDocument document = io::read_json_file(folder / truth_file_name);
    Truth truth;
    for (const auto& sample : document["samples"].GetObject()) {
        auto& peaks = truth[sample.name.GetString()];
        for (const auto& compound : sample.value.GetObject()) {
            const auto& entry = compound.value;
            peaks.push_back({compound.name.GetString(), entry["trace"].GetString(), entry["area"].GetDouble(),
                             entry["retention_time"].GetDouble(),
                             SyntheticPeak{compound.name.GetString(), entry["trace"].GetString(),
                                           entry["amplitude"].GetDouble(), entry["center"].GetDouble(),
                                           entry["sigma"].GetDouble(), entry["tailing"].GetDouble()}});
        }
    }
    return truth;
}

// Non-recursive, and directories count as well as files, which is how the ".D" run folders are
// listed. The extension is compared with its dot, so "S01.D" gives "S01". Sorting lets the result
// be compared with keys().
std::vector<std::string> stems(const fs::path& folder, std::string_view extension) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension) {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Map iteration already yields sorted names, so no sort is needed before comparing with stems().
std::vector<std::string> keys(const Truth& truth) {
    std::vector<std::string> names;
    for (const auto& [name, peaks] : truth) {
        names.push_back(name);
    }
    return names;
}

// Checks a measured trace against the truth of its peaks: around each group of
// neighbouring peaks the trace, less a straight baseline through the means of the
// points just outside either end, must integrate to the group's true area within 3 % (the
// baseline of a few noisy points is the main error).
void expect_areas_match(const std::vector<double>& times, const std::vector<double>& values,
                        std::vector<TruePeak> peaks, const std::string& what) {
    ASSERT_FALSE(peaks.empty()) << what;
    // peaks is taken by value, so sorting by retention time leaves the caller's list untouched and
    // lets the grouping walk the trace from left to right.
    std::sort(peaks.begin(), peaks.end(),
              [](const TruePeak& a, const TruePeak& b) { return a.retention_time < b.retention_time; });
    // First index whose time is not below t, or times.size() if every time is earlier; this needs
    // times to be ascending.
    const auto index_at = [&](double t) {
        return static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), t) - times.begin());
    };
    // Each peak spans 10 sigma before to 12 sigma after its retention time. A later peak joins the
    // group while its own span starts before the group's current end. Example: peaks at 10.00 and
    // 10.30 min, both with sigma 0.02, span 9.80..10.24 and 10.10..10.54, so they form one group
    // ending at 10.54 whose true area is the sum of both.
    for (std::size_t first = 0; first < peaks.size();) {
        double lower = peaks[first].retention_time - 10 * peaks[first].shape.sigma;
        double upper = peaks[first].retention_time + 12 * peaks[first].shape.sigma;
        double true_area = peaks[first].area;
        std::size_t last = first + 1;
        while (last < peaks.size() && peaks[last].retention_time - 10 * peaks[last].shape.sigma < upper) {
            upper = peaks[last].retention_time + 12 * peaks[last].shape.sigma;
            true_area += peaks[last].area;
            ++last;
        }
        const std::size_t from = index_at(lower);
        // The baseline means use 25 points on each side. Capping `to` at size minus 25 keeps the
        // right-hand block inside the trace, and the assert below requires 25 points before
        // `from`.
        constexpr std::size_t edge = 25;
        const std::size_t to = std::min(index_at(upper), times.size() - edge);
        ASSERT_GE(from, edge) << what;
        const auto mean_from = [&](std::size_t start) {
            double sum = 0.0;
            for (std::size_t k = start; k < start + edge; ++k) sum += values[k];
            return sum / edge;
        };
        // y0 is the mean of the 25 points just before `from` and y1 the mean of the 25 points
        // starting at `to`. Each is placed at the midpoint time of its block, and the straight
        // line through the two is subtracted from every point from `from` to `to`, inclusive.
        const double y0 = mean_from(from - edge), y1 = mean_from(to);
        const double t0 = (times[from - edge] + times[from - 1]) / 2, t1 = (times[to] + times[to + edge - 1]) / 2;
        std::vector<double> x, y;
        for (std::size_t k = from; k <= to; ++k) {
            x.push_back(times[k]);
            y.push_back(values[k] - (y0 + (y1 - y0) * (times[k] - t0) / (t1 - t0)));
        }
        // The Simpson integral uses the actual time axis, so uneven steps are allowed. The sum
        // over a whole group is compared with the summed true areas, so overlapping peaks are
        // never split.
        EXPECT_NEAR(numeric::simpson(y, x) / true_area, 1.0, 0.03)
            << what << ": peaks " << peaks[first].compound << " to " << peaks[last - 1].compound;
        first = last;
    }
}

std::vector<TruePeak> on_trace(const std::vector<TruePeak>& peaks, std::string_view trace) {
    std::vector<TruePeak> selected;
    std::copy_if(peaks.begin(), peaks.end(), std::back_inserter(selected),
                 [&](const TruePeak& p) { return p.trace == trace; });
    return selected;
}

// A std::set collects each distinct trace once, so a column holding several peaks is checked in a
// single pass, restricted to its own peaks.
void expect_csv_matches_truth(const fs::path& csv, std::string_view time_column, const std::vector<TruePeak>& peaks) {
    const io::CsvTable table = io::read_csv(csv);
    std::set<std::string> traces;
    for (const auto& peak : peaks) traces.insert(peak.trace);
    for (const auto& trace : traces) {
        const auto* column = table.find(trace);
        ASSERT_NE(column, nullptr) << csv << " has no column " << trace;
        expect_areas_match(table.find(time_column)->numbers, column->numbers, on_trace(peaks, trace),
                           csv.filename().string() + " " + trace);
    }
}

// Two generators with the same seed must give identical sequences. Over 200000 draws the mean's
// standard error is about 0.0022 and that of the mean square about 0.0032, so a bound of 0.01 on
// each is several errors wide. A different seed must differ at the first draw.
TEST(NormalNoise, IsStandardNormalAndRepeatable) {
    NormalNoise a(7), b(7);
    double sum = 0.0, squares = 0.0;
    constexpr int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double value = a.normal();
        ASSERT_EQ(value, b.normal());
        sum += value;
        squares += value * value;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(squares / n, 1.0, 0.01);
    EXPECT_NE(NormalNoise(8).normal(), NormalNoise(7).normal());
}

// From these cases, the word holds an exponent in bits 14 and 15 and a 14-bit mantissa, worth
// mantissa times 8 to that exponent. Example: 200001 needs exponent 2 (times 64), and 200001 / 64
// rounds to 3125.
TEST(MsAbundanceWord, SmallestExponentThatHoldsTheValue) {
    struct Case {
        double counts;
        std::uint16_t word;
    };
    const Case cases[] = {
        {-40.0, 0},                          // a counting detector never reports less than 0
        {16383.4, 16383},                    // the largest plain mantissa
        {16384.0, (1u << 14) | 2048},        // 2048 * 8
        {100000.0, (1u << 14) | 12500},      // 12500 * 8
        {200001.0, (2u << 14) | 3125},       // 3125 * 64 = 200000: the nearest
        {1.0e9, (3u << 14) | 16383},         // beyond 16383 * 512: clipped
    };
    for (const Case& c : cases) EXPECT_EQ(ms_abundance_word(c.counts), c.word) << c.counts;
}

// One truth file per written folder, six in all.
TEST_F(Examples, EveryFolderHasATruthFileWhoseAreasAreTheIntegralsOfItsPeaks) {
    ASSERT_EQ(written->size(), 6u);
    for (const fs::path& path : *written) {
        const Truth truth = read_truth(path);
        ASSERT_FALSE(truth.empty()) << path;
        for (const auto& [sample, peaks] : truth) {
            for (const TruePeak& peak : peaks) {
                const auto& shape = peak.shape;
                // 1501 points spaced sigma/50 from 15 sigma before the centre cover 30 sigma, wide
                // enough that the noise-free curve's Simpson integral must equal the recorded area
                // to 1e-9.
                const auto grid = time_grid(shape.center - 15 * shape.sigma, shape.sigma / 50, 1501);
                const auto curve = noise_free_trace(grid, {shape}, shape.trace);
                EXPECT_NEAR(numeric::simpson(curve, grid) / peak.area, 1.0, 1e-9) << sample << " " << peak.compound;
                // The retention time is the top of the true curve.
                for (const double step : {-1e-4, 1e-4}) {
                    EXPECT_GT(shape.value(peak.retention_time), shape.value(peak.retention_time + step))
                        << sample << " " << peak.compound;
                }
            }
        }
    }
}

TEST_F(Examples, AgilentDirectoriesReadBackWithEveryTraceAndTheDriftingStandard) {
    const Truth truth = read_truth(folder(agilent_raw_folder));
    // Sample names must match the ".D" directories and be exactly S01 to S05, which the vial check
    // below relies on: "S01" gives "P1-A-01".
    ASSERT_EQ(keys(truth), stems(folder(agilent_raw_folder), ".D"));
    ASSERT_EQ(keys(truth), (std::vector<std::string>{"S01", "S02", "S03", "S04", "S05"}));
    std::vector<double> standard_times;
    for (const auto& [sample, peaks] : truth) {
        const auto directory = corvane::read((folder(agilent_raw_folder) / (sample + ".D")).string());
        EXPECT_EQ(directory.detectors, (std::set<std::string>{"MS", "UV"}));
        EXPECT_EQ(directory.metadata.at("vialpos"), "P1-A-0" + sample.substr(2)) << sample;
        const auto& ms = directory.get_file("MSD1.MS");
        EXPECT_EQ(std::get<std::vector<double>>(ms.ylabels),
                  (std::vector<double>{744, 1018, 1020, 1022, 1032, 1034, 1036, 1046, 1048, 1050, 1292, 1296, 1298,
                                       1300, 1302}));
        const auto& times = std::get<std::vector<double>>(ms.xlabels);
        EXPECT_EQ(times.size(), 3001u);
        EXPECT_DOUBLE_EQ(times.back(), 60.0);
        EXPECT_EQ(std::get<std::vector<std::string>>(directory.get_file("DAD1A.ch").ylabels),
                  std::vector<std::string>{"254"});

        // The standard's trace peaks at the truth's retention time, to the scan.
        const auto& counts = std::get<corvane::RowMatrix<std::uint32_t>>(ms.data);
        // Finds the highest count of column 0, the first m/z label (744), between 10 and 30 min.
        // This is the standard's trace that the truth lists on "744".
        std::size_t top = 0;
        for (std::size_t k = 0; k < times.size(); ++k) {
            if (times[k] > 10 && times[k] < 30 && counts(static_cast<Eigen::Index>(k), 0) > counts(top, 0)) top = k;
        }
        const auto standard = on_trace(peaks, "744");
        ASSERT_EQ(standard.size(), 1u);
        EXPECT_NEAR(times[top], standard[0].retention_time, 0.021) << sample;
        standard_times.push_back(standard[0].retention_time);
    }
    // The standard drifts from run to run by more than a few scans.
    const auto [earliest, latest] = std::minmax_element(standard_times.begin(), standard_times.end());
    // Across the five samples the standard's true retention time must spread over more than 0.2
    // min.
    EXPECT_GT(*latest - *earliest, 0.2);
}

TEST_F(Examples, AgilentFolderConvertsToTheHplcCsvFolder) {
    std::istringstream in;
    std::ostringstream progress;
    const fs::path out = *root / "converted";
    // The input stream is empty, so any question the conversion asks meets end of input.
    const auto result = conversion::hplc_to_csv(folder(agilent_raw_folder).string(), out.string(), in, progress);
    ASSERT_EQ(result.files_exported.size(), 5u);
    // Converting the raw folder must reproduce the shipped CSV folder's text exactly.
    for (const auto& name : stems(out, ".csv")) {
        EXPECT_EQ(io::read_text_file(out / (name + ".csv")),
                  io::read_text_file(folder(hplc_csv_folder) / (name + ".csv")));
    }

    const auto schema = input::detect_data_schema(folder(hplc_csv_folder));
    EXPECT_EQ(schema.schema_type, model::SchemaType::multi_channel);
    EXPECT_EQ(schema.time_column, "RT (min)");
    EXPECT_EQ(schema.signal_columns,
              (std::vector<std::string>{"744", "1018", "1020", "1022", "1032", "1034", "1036", "1046", "1048", "1050",
                                        "1292", "1296", "1298", "1300", "1302"}));
    EXPECT_EQ(schema.csv_files,
              (std::vector<std::string>{"S01.csv", "S02.csv", "S03.csv", "S04.csv", "S05.csv"}));
    // Both truth files' samples are serialised the same way, so equal text means both folders
    // describe the same peaks.
    const auto samples = [](std::string_view name) {
        return io::to_json_text(io::read_json_file(folder(name) / truth_file_name)["samples"], 0);
    };
    EXPECT_EQ(samples(hplc_csv_folder), samples(agilent_raw_folder));
}

TEST_F(Examples, HplcCsvTracesHoldTheTrueAreas) {
    for (const auto& [sample, peaks] : read_truth(folder(hplc_csv_folder))) {
        std::vector<TruePeak> renamed = peaks;
        // The m/z labels are numbers, so a trace such as 744 becomes the column "744.0".
        for (auto& peak : renamed) peak.trace += ".0";  // the CSV header of an m/z label
        expect_csv_matches_truth(folder(hplc_csv_folder) / (sample + ".csv"), "RT (min)", renamed);
    }
}

TEST_F(Examples, GeneralCsvFolderIsSingleChannelWithTheTrueAreas) {
    const auto schema = input::detect_data_schema(folder(general_csv_folder));
    EXPECT_EQ(schema.schema_type, model::SchemaType::single_channel);
    EXPECT_EQ(schema.time_column, "Time (min)");
    EXPECT_EQ(schema.signal_columns, std::vector<std::string>{"Signal"});
    const Truth truth = read_truth(folder(general_csv_folder));
    EXPECT_EQ(keys(truth), stems(folder(general_csv_folder), ".csv"));
    for (const auto& [sample, peaks] : truth) {
        EXPECT_EQ(peaks.size(), 3u);
        expect_csv_matches_truth(folder(general_csv_folder) / (sample + ".csv"), "Time (min)", peaks);
    }
}

TEST_F(Examples, IcMsExportsConvertIntoCationAndAnionFolders) {
    std::ostringstream progress;
    const fs::path out = *root / "ic_ms converted";
    const auto result = conversion::ic_ms_to_csv(folder(ic_ms_folder).string(), out.string(), progress);
    EXPECT_EQ(result.files_exported.size(), 4u);
    EXPECT_TRUE(result.files_skipped->empty());
    const Truth truth = read_truth(folder(ic_ms_folder));
    // Cation and anion stems are merged and sorted; equality with the truth keys means every
    // sample lands in exactly one category, because a duplicate would make the lists differ.
    std::vector<std::string> converted = stems(out / "cation", ".csv");
    for (const auto& name : stems(out / "anion", ".csv")) converted.push_back(name);
    std::sort(converted.begin(), converted.end());
    EXPECT_EQ(keys(truth), converted);
    for (const char* category : {"cation", "anion"}) {
        const auto schema = input::detect_data_schema(out / category);
        EXPECT_EQ(schema.schema_type, model::SchemaType::single_channel);
        EXPECT_EQ(schema.time_column, "Time (min)");
        EXPECT_EQ(schema.signal_columns, std::vector<std::string>{"Intensity (counts)"});
        for (const auto& name : schema.csv_files) {
            expect_csv_matches_truth(out / category / name, "Time (min)", truth.at(fs::path(name).stem().string()));
        }
    }
}

TEST_F(Examples, GcFidExportsImportWithTheTrueAreas) {
    std::ostringstream out;
    std::istringstream in;
    // The source folder is left untouched because the import runs on a copy.
    const fs::path copy = *root / "gc_fid copy";  // the import creates its output folder inside
    fs::copy(folder(gc_fid_folder), copy);
    const auto imported = fid::import_data(copy, out, in);
    EXPECT_EQ(imported.time_column, "Time (min)");
    EXPECT_EQ(imported.signal_column, "Value (pA)");
    EXPECT_TRUE(imported.no_time_col.empty() && imported.no_signal_col.empty());
    const Truth truth = read_truth(copy);
    // Times and values come straight from the imported record, so the check runs through the
    // importer's own column reading rather than a CSV file.
    ASSERT_EQ(imported.data_dict.samples.size(), truth.size());
    for (const auto& [sample, peaks] : truth) {
        const auto* record = imported.data_dict.samples.find(sample);
        ASSERT_NE(record, nullptr) << sample;
        EXPECT_EQ(peaks.size(), 17u);
        expect_areas_match(record->raw_data.column("Time (min)"), record->raw_data.column("Value (pA)"), peaks,
                           sample);
    }
}

TEST_F(Examples, WatersDirectoryReadsBack) {
    const auto directory = corvane::read((folder(waters_raw_folder) / "W01.raw").string());
    // The first data file must be the MS one with two m/z traces and the second the UV one.
    ASSERT_EQ(directory.datafiles.size(), 2u);
    const auto& ms = *directory.datafiles[0];
    EXPECT_EQ(ms.detector, "MS");
    EXPECT_EQ(std::get<std::vector<double>>(ms.ylabels), (std::vector<double>{744, 1302}));
    EXPECT_EQ(directory.datafiles[1]->detector, "UV");
    EXPECT_EQ(directory.metadata.at("date"), "12-Mar-2024 14:05:33");

    const fs::path csv = *root / "W01.csv";
    // The exported MS function is checked like the HPLC CSVs, with ".0" added to each trace name.
    directory.export_csv("_FUNC001.DAT", csv);
    auto peaks = read_truth(folder(waters_raw_folder)).at("W01");
    for (auto& peak : peaks) peak.trace += ".0";
    expect_csv_matches_truth(csv, "RT (min)", peaks);
}

TEST_F(Examples, GenerationIsRepeatableByteForByteAndSmall) {
    const fs::path second = *root / "second";
    make_examples(second);
    std::uintmax_t total = 0;
    std::size_t files = 0;
    // Only files under "first" are compared; the converted folders and "second" itself sit beside
    // it under root. Every file must exist in the second generation with identical bytes.
    for (const auto& entry : fs::recursive_directory_iterator(folder(""))) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), folder(""));
        ASSERT_TRUE(fs::exists(second / relative)) << relative;
        EXPECT_EQ(io::read_text_file(entry.path()), io::read_text_file(second / relative)) << relative;
        total += entry.file_size();
        ++files;
    }
    std::size_t second_files = 0;
    // Equal counts mean the second generation has no extra files either. The total size must stay
    // below 20 MiB.
    for (const auto& entry : fs::recursive_directory_iterator(second)) second_files += entry.is_regular_file();
    EXPECT_EQ(files, second_files);
    EXPECT_LT(total, 20u * 1024 * 1024);
}

TEST(MakeExamplesCommand, WritesTheFoldersAndNeedsADirectory) {
    const fs::path dir = fs::temp_directory_path() / ("elutra make-examples " + std::to_string(::getpid()));
    CLI::App app;
    add_examples_commands(app);
    testing::internal::CaptureStdout();
    // The temporary path contains spaces, so it is quoted to parse as one positional argument. The
    // printed output must name the FID example folder, and the HPLC CSV folder must hold S05.csv.
    app.parse("make-examples \"" + dir.string() + "\"", false);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find((dir / gc_fid_folder).string()), std::string::npos) << printed;
    EXPECT_TRUE(fs::exists(dir / hplc_csv_folder / "S05.csv"));
    fs::remove_all(dir);

    CLI::App bare;
    add_examples_commands(bare);
    // Without a directory argument, parsing fails with CLI::RequiredError.
    EXPECT_THROW(bare.parse("make-examples", false), CLI::RequiredError);
}

}  // namespace
}  // namespace elutra::examples
