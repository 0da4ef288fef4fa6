#pragma once
// A method made from the outputs of a finished interactive HPLC or General run, so the same picks
// can be applied to other folders, or to this one again, with no window.
//
// The reference sample is the first row of results_peak_area.csv: its record holds the picks the
// later samples of that run followed. The outputs do not record the run's settings, its compound
// groups' traces and windows or the General window: those come from the caller (and the saved
// compound groups), and the notes say so.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "model/gdgt_meta_set.hpp"
#include "model/method.hpp"

namespace elutra::integration {

struct FromResultsOptions {
    model::PeakParameters parameters;  // the run's settings, which its outputs do not hold
    std::optional<model::MethodNormalization> normalization;
    double tolerance = model::default_rt_tolerance;
    // HPLC: the groups whose traces and windows the run used (default: the saved compound groups,
    // else the presets).
    std::optional<model::GdgtMetaSet> groups;
    // General: the run's window and signal column (default signal: the first one of the files).
    std::optional<model::TimeWindow> general_window;
    std::optional<std::string> signal_column;
};

// output_folder: the "Output_Elutra" folder or the sample folder holding it. FileNotFound naming
// the results table or the record that is missing; ValueError naming what the outputs lack (a
// group the compound groups do not know, a compound without a retention time in any group, the
// General window). What the method takes from elsewhere than the outputs is written to notes.
model::Method method_from_results(const std::filesystem::path& output_folder, const FromResultsOptions& options,
                                  std::ostream& notes);

}  // namespace elutra::integration
