#include "gui/dispatch.hpp"

#include "conversion/hplc_to_csv.hpp"
#include "conversion/ic_ms_to_csv.hpp"
#include "io/error.hpp"

namespace elutra::gui {

conversion::ConversionResult run_data_conversion(const std::string& input_folder,
                                                 const std::optional<std::string>& output_folder,
                                                 const std::string& data_type) {
    if (input_folder.empty()) {
        throw ValueError("Select the folder that contains the raw data to convert.");
    }
    const auto output = output_folder && !output_folder->empty() ? output_folder : std::nullopt;
    if (data_type == "IC MS") {
        return conversion::ic_ms_to_csv(input_folder, output);
    }
    return conversion::hplc_to_csv(input_folder, output);
}

std::vector<CompoundList> available_compound_histories() { return list_compound_histories(); }

void remove_compound_history(const CompoundList& compounds) { delete_compound_history(compounds); }

}  // namespace elutra::gui
