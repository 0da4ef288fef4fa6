#pragma once
// Quick looks at the reader's data: one label's trace of a data file drawn against retention time
// in a figure window. Kept out of the reader so that it stays free of Qt.

#include <string>

#include "corvane/data_directory.hpp"
#include "corvane/data_file.hpp"
#include "figure/figure.hpp"

namespace elutra::analysis {

// Shows the trace of `label` against the file's retention times, without waiting, and returns the
// figure. The options are the line's. Fails like extract_traces for an unknown label, and with a
// ValueError when the retention times are text or the trace and the times differ in length.
figure::Figure plot(const corvane::DataFile& file, const corvane::Label& label,
                    const figure::LineOptions& options = {});

// The same for the file of a directory named `filename` (any case).
figure::Figure plot(const corvane::DataDirectory& directory, const std::string& filename,
                    const corvane::Label& label, const figure::LineOptions& options = {});

}  // namespace elutra::analysis
