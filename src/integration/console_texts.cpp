#include "integration/console_texts.hpp"

namespace elutra::integration {

void display_introduction_message(std::ostream& out) {
    out << "Welcome to elutra. When prompted, provide a filepath to your data (.csv output from openchrom). "
           "Select the peaks of interest from the first sample. Elutra will then automatically select peaks in "
           "subsequent samples. After each sample, results and figures are saved to a subfolder created in the "
           "user-provided data directory. Elutra will export a .csv file containing peak areas. To calculate "
           "relative abundances and common indices, run elutra.assign_indices(). \n"
           "Feel free to end an integration session by terminating the kernel as your resutls will not be "
           "deleted. You can revisit samples at any time. To redo a sample, delete the row containing the "
           "integration data from the results.csv output.\n"
           "1. Left click peaks for integration.\n"
           "2. 'd' to delete the last peak selected.\n"
           "3. 'r' to clear selected peaks from a subplot (navigate subplots using up and down arrow keys). "
           "'t' will remove all selected peaks and update the reference peaks used for time alignment. \n"
           "4. 'Enter' once peak selection is satisfied.\n"
           "\n"
        << std::flush;
}

void window_instructions(std::ostream& out) {
    out << "\nYou have chosen to provide custom time windows for each GDGT group.\n"
           "Please provide the time windows (in minutes) for each GDGT group.\n"
           "The number of windows should match the number of GDGT groups selected.\n"
           "For reference, the default windows are:\n"
        << std::flush;
}

}  // namespace elutra::integration
