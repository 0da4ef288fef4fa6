/*
 * Draws one label's trace of a data file against the file's retention times in a new figure
 * window. The trace is the first row of the matrix extracted for that single label, and the times
 * come from the file's x labels, which must be numeric. A length mismatch throws before any figure
 * is made. The directory overload looks the file up by name and then takes the single-file path.
 */
#include "analysis/window/data_file_plot.hpp"

#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "io/error.hpp"

namespace elutra::analysis {
namespace {

std::vector<double> retention_times(const corvane::DataFile& file) {
    return std::visit(
        [&](const auto& values) -> std::vector<double> {
            using Element = typename std::decay_t<decltype(values)>::value_type;
            // The element type of the held vector is known at compile time, so only the text
            // alternative reaches the throw.
            if constexpr (std::is_same_v<Element, std::string>) {
                throw ValueError(fmt::format("The retention times of {} are not numbers.", file.name));
            } else {
                return {values.begin(), values.end()};
            }
        },
        file.xlabels);
}

// Converts row 0 of whichever matrix alternative is held to doubles; plot extracts a single label,
// so only that row is read.
std::vector<double> first_row(const corvane::Matrix& matrix) {
    return std::visit(
        [](const auto& m) {
            std::vector<double> row(static_cast<std::size_t>(m.cols()));
            for (Eigen::Index j = 0; j < m.cols(); ++j) {
                row[static_cast<std::size_t>(j)] = static_cast<double>(m(0, j));
            }
            return row;
        },
        matrix);
}

}  // namespace

figure::Figure plot(const corvane::DataFile& file, const corvane::Label& label,
                    const figure::LineOptions& options) {
    const std::vector<double> trace = first_row(file.extract_traces(corvane::LabelList{label}));
    const std::vector<double> times = retention_times(file);
    // Checked before drawing, so no window opens for mismatched data.
    if (trace.size() != times.size()) {
        throw ValueError(fmt::format("{} holds {} values of {} for {} retention times.", file.name, trace.size(),
                                     corvane::label_text(label), times.size()));
    }
    // The figure is shown without blocking and returned, so the caller keeps it alive.
    figure::Figure fig;
    fig.axes(0).plot(times, trace, options);
    fig.show();
    return fig;
}

figure::Figure plot(const corvane::DataDirectory& directory, const std::string& filename,
                    const corvane::Label& label, const figure::LineOptions& options) {
    return plot(directory.get_file(filename), label, options);
}

}  // namespace elutra::analysis
