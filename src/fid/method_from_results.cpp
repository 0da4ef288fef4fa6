/*
 * Builds an FID method from the result file of a finished run. fid_result_file looks for the file
 * in the output folder first, then in the folder itself. fid_method_from_results loads it,
 * requires peak labels, stores the checked parameters and lets add_labels give each label a time,
 * writing where each choice came from to notes.
 */
#include "fid/method_from_results.hpp"

#include <variant>

#include "fid/import_data.hpp"
#include "io/error.hpp"

namespace elutra::fid {
namespace fs = std::filesystem;

namespace {

const char* const output_folder_name = "Elutra output";

// The time of the label's peak in the first sample that found it.
std::optional<double> found_time(const RunData& data, const std::string& label) {
    // Samples are visited in stored order; entries that are not a PeakResult are passed over.
    for (const auto& [name, record] : data.samples) {
        const PeakEntry* entry = record.processed_data ? record.processed_data->find(label) : nullptr;
        if (const auto* peak = entry != nullptr ? std::get_if<PeakResult>(entry) : nullptr) {
            return peak->retention_time;
        }
    }
    return std::nullopt;
}

void add_labels(model::Method& method, const RunData& data, const fs::path& file, std::ostream& notes) {
    // The caller has already checked that the integration metadata exists.
    const IntegrationMetadata& metadata = *data.integration_metadata;
    // Peak dictionary times take precedence, paired with the labels by index; only otherwise are
    // times looked up in the samples' results.
    if (metadata.has_retention_times()) {
        for (std::size_t i = 0; i < metadata.labels.size(); ++i) {
            method.labels.push_back({metadata.labels[i], metadata.retention_times[i]});
        }
        notes << "Labels: the peak dictionary of " << file.string() << ".\n";
        return;
    }
    for (const auto& label : metadata.labels) {
        if (const auto time = found_time(data, label)) {
            method.labels.push_back({label, *time});
        } else {
            notes << "Left out: " << label << " was found in no sample, so its time is not known.\n";
        }
    }
    notes << "Labels: the stored label list of " << file.string()
          << "; each time is that of the first sample that found the label.\n";
}

}  // namespace

std::optional<fs::path> fid_result_file(const fs::path& folder) {
    // "<folder>/Elutra output/FID_output.json" is tried before "<folder>/FID_output.json".
    for (const fs::path& candidate : {folder / output_folder_name / result_file_name, folder / result_file_name}) {
        if (fs::is_regular_file(candidate)) return candidate;
    }
    return std::nullopt;
}

model::Method fid_method_from_results(const fs::path& folder, const model::FidParameters& parameters,
                                      std::ostream& notes) {
    const std::optional<fs::path> file = fid_result_file(folder);
    if (!file) {
        throw FileNotFound("There is no " + std::string(result_file_name) + " in " + folder.string() +
                           ": a method is made from the outputs of a finished FID run.");
    }
    // Both list flags are off, so loading writes nothing to notes.
    const std::optional<RunData> data = load_result_file(*file, false, false, notes);
    if (!data || !data->integration_metadata || data->integration_metadata->labels.empty()) {
        throw ValueError(file->string() + " holds no peak labels yet: integrate the folder before making a method of it.");
    }
    model::Method method;
    method.mode = model::Mode::fid;
    method.fid_parameters = model::checked(parameters);
    add_labels(method, *data, *file, notes);
    // Reached when every label was left out for lack of a found time.
    if (method.labels.empty()) {
        throw ValueError(file->string() + " holds no label with a time: there is nothing to match.");
    }
    notes << "Settings: the outputs do not record them; the method holds the ones given here (the FID defaults "
             "otherwise).\n";
    return method;
}

}  // namespace elutra::fid
