#pragma once
// A method made from the outputs of a finished FID run: the labels with their times, as
// FID_output.json holds them, so the same labels can be matched in other folders with no window.
// The outputs do not record the run's settings: the method holds the ones given (the FID defaults
// otherwise), and the notes say so.

#include <filesystem>
#include <optional>
#include <ostream>

#include "model/fid_parameters.hpp"
#include "model/method.hpp"

namespace elutra::fid {

// FID_output.json in the folder, in its "Elutra output" folder, or nothing.
std::optional<std::filesystem::path> fid_result_file(const std::filesystem::path& folder);

// folder: the sample folder, or its "Elutra output" folder. FileNotFound when neither holds
// FID_output.json; ValueError when it holds no label with a time. The labels keep the run's order;
// their times are those of the peak dictionary or, for a stored label list, of the first sample that
// found each label. What comes from elsewhere than the outputs is written to notes.
model::Method fid_method_from_results(const std::filesystem::path& folder, const model::FidParameters& parameters,
                                      std::ostream& notes);

}  // namespace elutra::fid
