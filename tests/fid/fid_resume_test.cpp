// A stopped FID run and its rerun against one run that went through: the result file is whole
// after every sample, and the resumed folder ends with what the uninterrupted one stores.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sstream>

#include "fid/import_data.hpp"
#include "fid/result_files.hpp"
#include "fid/window/fid_integration.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"
#include "workflow_support.hpp"

namespace elutra::fid {
namespace {

namespace fs = std::filesystem;

constexpr int export_count = 5;

struct MethodFolder {
    MethodFolder() {
        for (int i = 1; i <= export_count; ++i) {
            testing::write_export(folder / ("run" + std::to_string(i) + ".txt"),
                                  testing::three_peak_trace(static_cast<std::uint64_t>(i), 1.0 + 0.1 * i));
        }
        options.folder_path = folder;
        for (const auto& peak : testing::three_peaks()) options.method_labels.push_back({peak.label, peak.cen});
        interaction.out = &out;
    }
    // Runs the folder; stop_before names the sample number at which the user stops the run.
    void run(std::size_t stop_before = 0) {
        integrated = 0;
        interaction.on_sample = [this, stop_before](std::size_t number, std::size_t, const std::string&) {
            // What the file holds when the next sample starts: every sample saved so far, whole.
            const std::optional<RunData> stored = load_json(output);
            const std::size_t held = stored ? stored->samples.size() : 0;
            EXPECT_EQ(held, saved) << "before sample " << number;
            if (number == stop_before) throw Cancelled("Stopped by the user.");
            ++saved;
            ++integrated;
        };
        integration(options, interaction);
        EXPECT_EQ(load_json(output)->samples.size(), saved);
    }
    // The stored results without the ensemble statistics, which follow the shared random draws.
    RunData deterministic() const {
        RunData data = *load_json(output);
        for (auto& [name, record] : data.samples) {
            for (auto& [label, entry] : *record.processed_data) {
                if (auto* peak = std::get_if<PeakResult>(&entry)) peak->median_area = peak->mean_area = peak->standard_deviation = 0.0;
            }
        }
        return data;
    }

    QTemporaryDir dir;
    fs::path folder{dir.path().toStdString()};
    fs::path output = folder / "Elutra output";
    std::size_t saved = 0;       // samples the file holds
    std::size_t integrated = 0;  // samples the last run integrated
    std::ostringstream out;
    FidIntegrationOptions options;
    FidInteraction interaction;
};

TEST(FidResume, AStoppedRunResumesAndEndsAsAnUninterruptedRun) {
    MethodFolder whole;
    whole.run();
    ASSERT_EQ(whole.integrated, static_cast<std::size_t>(export_count));

    for (const std::size_t stop : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE("stopped before sample " + std::to_string(stop));
        MethodFolder stopped;
        EXPECT_THROW(stopped.run(stop), Cancelled);
        EXPECT_EQ(stopped.saved, stop - 1);
        EXPECT_EQ(fs::exists(stopped.output / result_file_name), stop > 1);
        stopped.run();
        EXPECT_EQ(stopped.integrated, export_count - (stop - 1)) << "only the samples left are integrated";
        EXPECT_EQ(stopped.deterministic(), whole.deterministic());
        for (const auto table : {peak_areas_file_name, retention_times_file_name}) {
            EXPECT_EQ(io::read_text_file(stopped.output / table), io::read_text_file(whole.output / table)) << table;
        }
    }
}

}  // namespace
}  // namespace elutra::fid
