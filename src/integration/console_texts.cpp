/*
 * Writes the fixed console texts of the interactive workflow to a chosen stream, flushing each so
 * it shows before the next prompt reads input.
 */
#include "integration/console_texts.hpp"

namespace elutra::integration {

void display_introduction_message(std::ostream& out) {
    // The output folder and results file named here are the paths folder_handling sets up:
    // results_peak_area.csv inside Output_Elutra. A sample is redone once its row is gone from
    // that file.
    out << "Welcome to Elutra. Pick the peaks of interest in the first sample; Elutra then picks the same peaks "
           "in the samples after it, for you to check and correct. After each sample, its record, its figures and "
           "its row of peak areas (results_peak_area.csv) are saved in the folder Output_Elutra inside your data "
           "folder.\n"
           "You can stop at any time by closing the analysis window: saved samples stay saved, and the next run "
           "continues with the first sample not yet saved. To redo a sample, delete its row from "
           "results_peak_area.csv.\n"
           "1. Left click peaks for integration.\n"
           "2. 'd' to delete the last peak selected.\n"
           "3. 'r' to clear selected peaks from a subplot (navigate subplots using up and down arrow keys). "
           "'t' will remove all selected peaks and update the reference peaks used for time alignment. \n"
           "4. 'Enter' once peak selection is satisfied.\n"
           "\n"
        << std::flush;
}

void window_instructions(std::ostream& out) {
    // Ends on the heading of the default windows and prints no window values of its own.
    out << "\nYou have chosen to provide custom time windows for each GDGT group.\n"
           "Please provide the time windows (in minutes) for each GDGT group.\n"
           "The number of windows should match the number of GDGT groups selected.\n"
           "For reference, the default windows are:\n"
        << std::flush;
}

}  // namespace elutra::integration
