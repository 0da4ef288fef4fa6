#include "accuracy_runner.hpp"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>

#include "e2e_support.hpp"
#include "examples/accuracy_truth.hpp"
#include "fid/window/fid_integration.hpp"
#include "fid/window/peak_id_window.hpp"
#include "gui/main_window.hpp"
#include "gui/peak_integration_page.hpp"
#include "io/csv_writer.hpp"
#include "io/data_paths.hpp"
#include "io/json.hpp"
#include "io/text_file.hpp"

namespace elutra::accuracy {
namespace fs = std::filesystem;
using examples::AccuracySet;
using examples::PeakTruth;
using testing::AnalysisWindow;
using testing::ScriptedUser;

namespace {

// A generous limit per run: a full set has 8 samples of several windows each.
constexpr int run_limit_ms = 900000;

// The compound groups the HPLC set is integrated with, as a user would set them up:
// every trace with its compounds in elution order.
struct HplcGroup {
    std::string name;
    std::vector<std::pair<std::string, std::vector<std::string>>> traces;
    double start;
    double end;
};

const std::vector<HplcGroup>& hplc_groups() {
    static const std::vector<HplcGroup> groups = {
        {"Reference", {{"744", {"Standard"}}}, 15.0, 22.0},
        {"isoGDGTs",
         {{"1302", {"GDGT-0"}}, {"1300", {"GDGT-1"}}, {"1298", {"GDGT-2"}}, {"1296", {"GDGT-3"}},
          {"1292", {"GDGT-4", "GDGT-4'"}}},
         22.0,
         30.0},
        {"brGDGTs", {{"1050", {"IIIa", "IIIa'"}}, {"1036", {"IIa", "IIa'"}}, {"1022", {"Ia"}}}, 30.0, 35.9},
    };
    return groups;
}

model::GdgtMetaSet hplc_compound_set() {
    model::GdgtMetaSet set;
    for (const HplcGroup& group : hplc_groups()) {
        model::TraceCompoundMap compounds;
        for (const auto& [trace, names] : group.traces) {
            compounds.emplace_back(
                trace, names.size() == 1 ? model::TraceCompounds(names.front()) : model::TraceCompounds(names));
        }
        set.append_group(group.name, compounds, {io::Number(group.start), io::Number(group.end)});
    }
    return set;
}

const PeakTruth& truth_of(const examples::AccuracySample& sample, const std::string& compound) {
    const auto at = std::find_if(sample.peaks.begin(), sample.peaks.end(),
                                 [&](const PeakTruth& truth) { return truth.peak.compound == compound; });
    if (at == sample.peaks.end()) {
        throw std::runtime_error("The truth of " + sample.name + " has no " + compound + ".");
    }
    return *at;
}

// The peaks of a sample in elution order.
std::vector<PeakTruth> by_retention_time(std::vector<PeakTruth> peaks) {
    std::sort(peaks.begin(), peaks.end(),
              [](const PeakTruth& a, const PeakTruth& b) { return a.retention_time < b.retention_time; });
    return peaks;
}

// The desktop's main window with its Peak Integration page.
class Desktop {
public:
    Desktop() {
        _window.show();
        (void)QTest::qWaitForWindowExposed(&_window);
    }

    gui::PeakIntegrationPage& page(const QString& mode, const fs::path& folder) {
        _window.show_dashboard();
        e2e::click_button(&_window, "Open Peak Integration");
        gui::PeakIntegrationPage& page = *_window.peak_integration_page;
        page.mode_combo->setCurrentText(mode);
        page.current_config.input_folder = folder.string();
        return page;
    }

    static void run(gui::PeakIntegrationPage& page, ScriptedUser& user) {
        page._refresh_summary();
        user.serve_during([&] { e2e::click_button(&page, "Run Peak Integration"); }, run_limit_ms);
    }

private:
    gui::ElutraMainWindow _window;
};

// What a sample record holds for the compound, in whichever group it is: the retention time
// and the model the area came from.
struct RecordedPeak {
    double rt = std::nan("");
    std::string model;
};

RecordedPeak recorded_peak(const fs::path& record_file, const std::string& compound) {
    if (!fs::exists(record_file)) {
        return {};
    }
    const io::JsonDocument record = io::read_json_file(record_file);
    for (const auto& group : record.GetObject()) {
        if (!group.value.IsObject() || !group.value.HasMember(compound.c_str())) {
            continue;
        }
        const io::JsonValue& peak = group.value[compound.c_str()];
        RecordedPeak recorded;
        if (peak.IsObject() && peak.HasMember("Retention Time") && peak["Retention Time"].IsArray() &&
            !peak["Retention Time"].Empty() && peak["Retention Time"][0].IsNumber()) {
            recorded.rt = peak["Retention Time"][0].GetDouble();
        }
        if (peak.IsObject() && peak.HasMember("Model Type") && peak["Model Type"].IsArray() &&
            !peak["Model Type"].Empty() && peak["Model Type"][0].IsString()) {
            recorded.model = peak["Model Type"][0].GetString();
        }
        return recorded;
    }
    return {};
}

// The results table and sample records of an HPLC or General run against the truth;
// `drift` gives the shift of a sample's reported time axis against its own.
template <typename Drift>
std::vector<Measurement> read_integration_outputs(const AccuracySet& set, const fs::path& folder, Drift drift) {
    const fs::path output = folder / "Output_Elutra";
    const fs::path results = output / "results_peak_area.csv";
    const io::CsvTable table = fs::exists(results) ? e2e::read_results(results, "Sample Name") : io::CsvTable{};
    std::vector<Measurement> measurements;
    for (const auto& sample : set.samples) {
        const fs::path record = output / "Individual Samples" / (sample.name + ".json");
        for (const PeakTruth& truth : sample.peaks) {
            const RecordedPeak recorded = recorded_peak(record, truth.peak.compound);
            measurements.push_back({set.mode, sample.name, truth.peak.compound, truth.peak.kind, truth.snr,
                                    truth.peak.area, truth.retention_time - drift(sample),
                                    e2e::cell(table, "Sample Name", sample.name, truth.peak.compound),
                                    recorded.rt, recorded.model});
        }
    }
    return measurements;
}

// The FID labels, clicked in elution order in the identification window. The label
// dialog answers with the compound being clicked, as the user types what they meant.
class FidLabeller {
public:
    explicit FidLabeller(std::vector<PeakTruth> peaks) : _peaks(std::move(peaks)) {}

    std::optional<std::string> label(const std::string&) const { return _clicked; }

    void work(fid::FID_Peak_ID& window) {
        (void)QTest::qWaitForWindowExposed(window.fig().window());
        // Wide enough that one pixel is a fraction of the narrowest peak's width: a user
        // zooms in for close pairs instead.
        window.fig().window()->resize(6000, 700);
        QApplication::processEvents();
        window.fig().draw_now();
        const figure::Axes& axes = window.fig().axes(0);
        const auto [bottom, top] = axes.ylim();
        for (const PeakTruth& truth : _peaks) {
            _clicked = truth.peak.compound;
            const QPointF pixel = axes.to_pixel(truth.retention_time, bottom + 0.1 * (top - bottom));
            QTest::mouseClick(window.fig().canvas(), Qt::LeftButton, Qt::NoModifier, pixel.toPoint());
        }
        QTest::mouseClick(window.finished_button().widget(), Qt::LeftButton);
    }

private:
    std::vector<PeakTruth> _peaks;
    std::string _clicked;
};

double json_number(const io::JsonValue& object, const char* key) {
    return object.IsObject() && object.HasMember(key) && object[key].IsNumber() ? object[key].GetDouble()
                                                                                  : std::nan("");
}

// The chosen candidate's name ("multi", "single", "asymmetric"), empty for a missing peak.
std::string fid_model_name(const io::JsonValue& record) {
    if (!record.IsObject() || !record.HasMember("Model Parameters")) return {};
    const io::JsonValue& model = record["Model Parameters"];
    return model.IsObject() && model.HasMember("name") && model["name"].IsString() ? model["name"].GetString()
                                                                                  : std::string();
}

std::vector<Measurement> read_fid_output(const AccuracySet& set, const fs::path& folder) {
    const fs::path file = folder / "Elutra output" / "FID_output.json";
    const io::JsonDocument stored = fs::exists(file) ? io::read_json_file(file) : io::JsonDocument();
    std::vector<Measurement> measurements;
    for (const auto& sample : set.samples) {
        const io::JsonValue* processed = nullptr;
        if (stored.IsObject() && stored.HasMember("Samples") && stored["Samples"].HasMember(sample.name.c_str())) {
            const io::JsonValue& entry = stored["Samples"][sample.name.c_str()];
            processed = entry.HasMember("Processed Data") ? &entry["Processed Data"] : nullptr;
        }
        for (const PeakTruth& truth : sample.peaks) {
            Measurement measurement{set.mode, sample.name, truth.peak.compound, truth.peak.kind, truth.snr,
                                    truth.peak.area, truth.retention_time};
            const char* label = truth.peak.compound.c_str();
            if (processed != nullptr && processed->IsObject() && processed->HasMember(label)) {
                measurement.area = json_number((*processed)[label], "Peak Area - best fit");
                measurement.rt = json_number((*processed)[label], "Retention Time");
                measurement.model = fid_model_name((*processed)[label]);
            }
            measurements.push_back(measurement);
        }
    }
    return measurements;
}

// The open analysis window of the sample, if any.
QWidget* open_window(const std::string& sample) {
    const QString title = QString::fromStdString("Sample: " + sample);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == title) {
            return widget;
        }
    }
    return nullptr;
}

// The true apexes of the picked compounds in one sample, in elution order.
std::vector<double> apexes(const examples::AccuracySample& sample, const std::vector<PeakTruth>& picked) {
    std::vector<double> times;
    for (const PeakTruth& truth : picked) {
        times.push_back(truth_of(sample, truth.peak.compound).retention_time);
    }
    return times;
}

// Enter on a General window; the window refuses it while fewer peaks are picked than
// there are compounds. The user then clicks every compound at its apex in this sample
// and presses Enter again; a window still refusing is closed (the run is cancelled) and
// counted as refused. Enter is handled once the events are processed, so each check
// waits; the counts are shared with checks that may still be pending after the run.
struct Refusals {
    int helped = 0;
    int refused = 0;
};

void finish_general_window(const AnalysisWindow& window, const std::string& sample, std::vector<double> fallback,
                           const std::shared_ptr<Refusals>& refusals) {
    window.finish();
    QTimer::singleShot(1000, [window, sample, fallback = std::move(fallback), refusals] {
        if (open_window(sample) == nullptr) {
            return;
        }
        ++refusals->helped;
        for (const double time : fallback) {
            window.click("Signal", time);
        }
        window.finish();
        QTimer::singleShot(1000, [sample, refusals] {
            if (QWidget* still_open = open_window(sample)) {
                ++refusals->refused;
                still_open->close();
            }
        });
    });
}

// One General run picking `picked` by clicks in the first sample; false when a window
// refused Enter even with every compound clicked.
bool run_general_once(const AccuracySet& set, const fs::path& folder, const std::vector<PeakTruth>& picked) {
    fs::remove_all(folder / "Output_Elutra");
    Desktop desktop;
    gui::PeakIntegrationPage& page = desktop.page("General", folder);
    page.current_config.general_compounds.clear();
    for (const PeakTruth& truth : picked) {
        page.current_config.general_compounds.push_back(truth.peak.compound);
    }
    page.current_config.general_window = {io::Number(0.5), io::Number(13.5)};

    const auto refusals = std::make_shared<Refusals>();
    ScriptedUser user;
    for (std::size_t s = 0; s < set.samples.size(); ++s) {
        const examples::AccuracySample& sample = set.samples[s];
        user.on(sample.name, "Signal", [&, s](const AnalysisWindow& window) {
            const std::vector<double> times = apexes(sample, picked);
            if (s == 0) {
                for (const double time : times) {
                    window.click("Signal", time);
                }
            }
            finish_general_window(window, sample.name, times, refusals);
        });
    }
    Desktop::run(page, user);
    if (refusals->helped > 0) {
        std::cerr << "General: " << refusals->helped << " window(s) refused Enter until every compound was clicked.\n";
    }
    return refusals->refused == 0;
}

}  // namespace

void isolate_settings(const fs::path& root) {
    fs::create_directories(root / "home");
    fs::create_directories(root / "data");
    ::setenv("HOME", (root / "home").c_str(), 1);
    io::set_data_folder(root / "data");
}

std::vector<Measurement> run_hplc(const fs::path& folder) {
    const AccuracySet set = examples::read_accuracy_truth(folder);
    const examples::AccuracySample& first = set.samples.front();
    Desktop desktop;
    gui::PeakIntegrationPage& page = desktop.page("HPLC", folder);
    gui::IntegrationConfiguration& config = page.current_config;
    config.gdgt_meta_set = hplc_compound_set();
    config.normalize_by_standard = true;
    config.reference_trace = "744";
    config.reference_window = {io::Number(15.0), io::Number(22.0)};

    ScriptedUser user;
    for (const HplcGroup& group : hplc_groups()) {
        const std::string first_trace = group.traces.front().first;
        user.on(first.name, first_trace, [&group, &first](const AnalysisWindow& window) {
            for (const auto& [trace, compounds] : group.traces) {
                for (const std::string& compound : compounds) {
                    window.click(trace, truth_of(first, compound).retention_time);
                }
            }
            window.finish();
        });
        for (std::size_t s = 1; s < set.samples.size(); ++s) {
            user.on(set.samples[s].name, first_trace, [](const AnalysisWindow& window) { window.finish(); });
        }
    }
    Desktop::run(page, user);

    // The records hold every sample on the first sample's time axis, moved by the standard's drift.
    const double first_standard = truth_of(first, "Standard").retention_time;
    return read_integration_outputs(set, folder, [first_standard](const examples::AccuracySample& sample) {
        return truth_of(sample, "Standard").retention_time - first_standard;
    });
}

std::vector<Measurement> run_general(const fs::path& folder) {
    const AccuracySet set = examples::read_accuracy_truth(folder);
    const std::vector<PeakTruth> peaks = by_retention_time(set.samples.front().peaks);
    if (!run_general_once(set, folder, peaks)) {
        // The window cannot tell a close neighbour from its partner, so the user leaves out
        // every peak that follows its neighbour closely (their windows meet); those stay blank.
        std::vector<PeakTruth> apart;
        for (const PeakTruth& truth : peaks) {
            if (apart.empty() || apart.back().window_end != truth.window_start) {
                apart.push_back(truth);
            }
        }
        std::cerr << "General: a window refused Enter with every compound clicked; rerun without the close "
                     "neighbours.\n";
        run_general_once(set, folder, apart);
    }
    return read_integration_outputs(set, folder, [](const examples::AccuracySample&) { return 0.0; });
}

std::vector<Measurement> run_fid(const fs::path& folder) {
    const AccuracySet set = examples::read_accuracy_truth(folder);
    // The run labels the first export the folder lists.
    const std::string shown = e2e::first_listed(folder, ".txt");
    const auto sample = std::find_if(set.samples.begin(), set.samples.end(),
                                     [&](const examples::AccuracySample& entry) { return entry.name == shown; });
    FidLabeller labeller(by_retention_time(sample->peaks));

    fid::FidInteraction interaction;
    std::ostringstream console;
    interaction.out = &console;
    interaction.peak_id_prompts.ask_label = [&labeller](QWidget*, const std::string& prompt) {
        return labeller.label(prompt);
    };
    interaction.peak_id_prompts.show_message = [](QWidget*, QMessageBox::Icon, const std::string& title,
                                                      const std::string& text) {
        ADD_FAILURE() << "message box \"" << title << "\": " << text;
    };
    interaction.on_peak_id_window = [&labeller](fid::FID_Peak_ID& window) { labeller.work(window); };
    fid::FidIntegrationOptions options;
    options.folder_path = folder;
    try {
        const e2e::Watchdog watchdog(run_limit_ms);
        fid::integration(options, interaction);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "The FID run stopped: " << error.what() << "\n" << console.str();
    }
    // What the run said (labels refused, fits failed) explains blank peaks.
    std::cerr << console.str();
    return read_fid_output(set, folder);
}

std::vector<Measurement> run_modes(const fs::path& sets_dir, const std::vector<std::string>& modes) {
    using Run = std::vector<Measurement> (*)(const fs::path&);
    const std::tuple<std::string_view, std::string_view, Run> runs[] = {
        {"HPLC", examples::accuracy_hplc_folder, run_hplc},
        {"General", examples::accuracy_general_folder, run_general},
        {"FID", examples::accuracy_fid_folder, run_fid}};
    std::vector<Measurement> measurements;
    for (const auto& [mode, folder, run] : runs) {
        if (std::find(modes.begin(), modes.end(), mode) == modes.end()) {
            continue;
        }
        const std::vector<Measurement> more = run(sets_dir / folder);
        measurements.insert(measurements.end(), more.begin(), more.end());
    }
    return measurements;
}

std::vector<Measurement> run_all_modes(const fs::path& sets_dir) {
    return run_modes(sets_dir, {"HPLC", "General", "FID"});
}

void write_measurements(const fs::path& file, const std::vector<Measurement>& measurements) {
    io::CsvWriter csv;
    csv.row({"mode", "sample", "compound", "kind", "snr", "true_area", "area", "expected_rt", "rt", "model"});
    for (const Measurement& m : measurements) {
        csv.field(m.mode).field(m.sample).field(m.compound).field(examples::kind_name(m.kind));
        csv.number(m.snr).number(m.true_area).number(m.area).number(m.expected_rt).number(m.rt).field(m.model);
        csv.end_row();
    }
    io::write_file_atomically(file, csv.text());
}

}  // namespace elutra::accuracy
