/*
 * Builds the README's settings section as three headed Markdown sections, one per workflow, each
 * made from that workflow's parameter table.
 */
#include "model/settings_tables.hpp"

#include "model/conversion_parameters.hpp"
#include "model/fid_parameters.hpp"
#include "model/peak_parameters.hpp"

namespace elutra::model {

std::string settings_tables_markdown() {
    // The FID section also appends its choice table's rows after its parameter table.
    return "### HPLC and General integration\n\n" + markdown_table(peak_parameter_table()) +
           "\n### FID integration\n\n" + markdown_table(fid_parameter_table()) + markdown_rows(fid_choice_table()) +
           "\n### Raw data conversion\n\n" + markdown_table(conversion_parameter_table());
}

}  // namespace elutra::model
