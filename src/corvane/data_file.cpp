/*
 * Holds one detector's matrix together with its retention times and column labels. It turns
 * requested labels into column indexes for trace extraction and CSV output. Requests may be
 * integers, floats or text, and they are matched against whatever element type the stored label
 * array holds. Matching bisects when the labels are ascending and scans otherwise. extract_traces
 * transposes so each row is one label over time. to_csvstr writes a time followed by the chosen
 * columns for each row, and export_csv hands that finished text to an atomic file write.
 */
#include "corvane/data_file.hpp"

#include <algorithm>
#include <array>
#include <type_traits>

#include "io/error.hpp"
#include "io/number_text.hpp"
#include "io/text_file.hpp"

namespace elutra::corvane {
namespace {

// Only these exact spellings pass the constructor, so lower-case names are rejected.
constexpr std::array<std::string_view, 7> detector_names = {"UV", "MS", "FID", "TCD", "RID", "CAD", "ELSD"};

// Whether a stored label equals a requested one. Float labels compare at their own
// width, as 0.1 requested finds a stored 32-bit 0.1; text matches only text.
template <typename T>
bool label_matches(const T& stored, const Label& wanted) {
    if constexpr (std::is_same_v<T, std::string>) {
        const auto* text = std::get_if<std::string>(&wanted);
        return text != nullptr && *text == stored;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (const auto* integer = std::get_if<std::int64_t>(&wanted)) {
            // The integer is converted to the stored width, so a stored 744.0f matches a request
            // for 744.
            return stored == static_cast<T>(*integer);
        }
        // Converting the request to the stored width makes 0.1 become the same 32-bit value as a
        // stored 0.1f. Comparing in double would see two different numbers.
        if (const auto* real = std::get_if<double>(&wanted)) {
            return stored == static_cast<T>(*real);
        }
        return false;
    } else {
        if (const auto* integer = std::get_if<std::int64_t>(&wanted)) {
            if constexpr (std::is_unsigned_v<T>) {
                // A negative request never matches an unsigned label; without this check -1 would
                // convert to the largest uint64.
                return *integer >= 0 && stored == static_cast<std::uint64_t>(*integer);
            } else {
                return stored == *integer;
            }
        }
        if (const auto* real = std::get_if<double>(&wanted)) {
            // A float request matches an integer label only at whole values: 744.0 finds 744,
            // while 744.5 finds nothing.
            return static_cast<double>(stored) == *real;
        }
        return false;
    }
}

// The first stored label equal to wanted: a bisection when the labels are ascending,
// a scan otherwise (fixed channel lists keep the instrument's order).
template <typename T>
std::optional<std::size_t> find_label(const std::vector<T>& stored, bool ascending, const Label& wanted) {
    if constexpr (!std::is_same_v<T, std::string>) {
        if (ascending) {
            // This is the lower_bound comparator: is the stored value below the request? A text
            // request is never above anything, so it lands on the first element and then fails
            // label_matches.
            const auto below = [](const T& value, const Label& label) {
                return std::visit(
                    [&](const auto& w) {
                        using W = std::decay_t<decltype(w)>;
                        if constexpr (std::is_same_v<W, std::string>) {
                            return false;
                        } else if constexpr (std::is_floating_point_v<T>) {
                            // Float labels are compared at their own width, consistent with
                            // label_matches.
                            return value < static_cast<T>(w);
                        } else {
                            return static_cast<double>(value) < static_cast<double>(w);
                        }
                    },
                    label);
            };
            // lower_bound gives the first label not below the request, which may be a larger
            // neighbour. For example, looking for 250 among 200, 254 and 300 lands on 254, fails
            // the equality check and returns nothing.
            const auto at = std::lower_bound(stored.begin(), stored.end(), wanted, below);
            if (at != stored.end() && label_matches(*at, wanted)) {
                return static_cast<std::size_t>(at - stored.begin());
            }
            return std::nullopt;
        }
    }
    // Text labels and unsorted numeric labels fall through to a linear scan that returns the first
    // match.
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (label_matches(stored[i], wanted)) {
            return i;
        }
    }
    return std::nullopt;
}

template <typename M>
void append_row_values(std::string& out, const M& matrix, Eigen::Index row, const std::vector<std::size_t>* columns,
                       std::string_view delim) {
    // The row's values are read as cols consecutive entries of the raw storage, starting at row *
    // cols.
    const auto* values = matrix.data() + row * matrix.cols();
    // A null column list means no labels were requested, so every column is written in stored
    // order.
    if (columns == nullptr) {
        for (Eigen::Index c = 0; c < matrix.cols(); ++c) {
            out += delim;
            append_element(out, values[c]);
        }
        return;
    }
    for (const std::size_t c : *columns) {
        out += delim;
        append_element(out, values[c]);
    }
}

}  // namespace

std::string label_text(const Label& label) {
    return std::visit(
        [](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                // Text prints unchanged. Numbers go through append_element, so an integer 744 and
                // a float 744.0 print differently.
                return value;
            } else {
                std::string out;
                append_element(out, value);
                return out;
            }
        },
        label);
}

DataFile::DataFile(const std::filesystem::path& path, std::optional<std::string> detector_name, Array x, Array y,
                   Matrix values, Metadata meta)
    : name(path.filename().string()),
      detector(std::move(detector_name)),
      xlabels(std::move(x)),
      ylabels(std::move(y)),
      data(std::move(values)),
      metadata(std::move(meta)) {
    // An absent detector marks analog data and is always accepted.
    const bool known_detector =
        !detector || std::find(detector_names.begin(), detector_names.end(), *detector) != detector_names.end();
    // Text retention times are rejected even when the detector is known.
    if (!known_detector || is_text(xlabels)) {
        throw ValueError("Wrong argument parameters for DataFile.");
    }
}

std::vector<std::size_t> DataFile::label_columns(const LabelList& labels) const {
    return std::visit(
        [&](const auto& stored) {
            // Sortedness is checked again on every call, and it decides between bisection and a
            // scan for all labels of the request.
            const bool ascending = std::is_sorted(stored.begin(), stored.end());
            std::vector<std::size_t> columns;
            columns.reserve(labels.size());
            for (const auto& label : labels) {
                const auto column = find_label(stored, ascending, label);
                if (!column) {
                    // The first missing label aborts the whole request, so no partial column list
                    // is returned.
                    throw KeyError("Label " + label_text(label) + " not in " + name + ".");
                }
                columns.push_back(*column);
            }
            return columns;
        },
        ylabels);
}

Matrix DataFile::extract_traces() const {
    // The transpose is converted back to the stored matrix's own type, keeping its element type.
    return std::visit([](const auto& m) -> Matrix { return std::decay_t<decltype(m)>(m.transpose()); }, data);
}

Matrix DataFile::extract_traces(const LabelList& labels) const {
    const auto columns = label_columns(labels);
    return std::visit(
        [&](const auto& m) -> Matrix {
            // One row per requested label and one column per retention time; a label requested
            // twice gives two identical rows.
            std::decay_t<decltype(m)> traces(static_cast<Eigen::Index>(columns.size()), m.rows());
            for (std::size_t i = 0; i < columns.size(); ++i) {
                traces.row(static_cast<Eigen::Index>(i)) = m.col(static_cast<Eigen::Index>(columns[i])).transpose();
            }
            return traces;
        },
        data);
}

Matrix DataFile::extract_traces(const Label& label) const {
    // The empty text goes on as an ordinary label and then matches only a stored empty text label.
    if (const auto* text = std::get_if<std::string>(&label); text != nullptr && !text->empty()) {
        throw ValueError("Invalid type for labels.");
    }
    return extract_traces(LabelList{label});
}

std::string DataFile::to_csvstr(const std::optional<LabelList>& labels, std::string_view delim) const {
    const std::size_t times = array_size(xlabels);
    // Only the first `times` rows are written, so extra data rows are ignored. Too few rows fail
    // before any text is built.
    if (matrix_rows(data) < times) {
        throw ValueError(name + ": the data has " + std::to_string(matrix_rows(data)) + " rows for " +
                         std::to_string(times) + " retention times.");
    }
    std::vector<std::size_t> columns;
    std::string out = "RT (min)";
    if (labels) {
        // Labels are resolved before any header text is written, so a missing label throws a
        // KeyError without partial output.
        columns = label_columns(*labels);
        for (const auto& label : *labels) {
            out += delim;
            out += label_text(label);
        }
    } else {
        std::visit(
            [&](const auto& stored) {
                for (const auto& label : stored) {
                    out += delim;
                    append_element(out, label);
                }
            },
            ylabels);
    }
    const std::size_t width = labels ? columns.size() : matrix_cols(data);
    // Each line is the time, the delimiter and the joined values: with no labels at all the
    // delimiter still follows the time.
    const std::string_view lone_delim = width == 0 ? delim : std::string_view();
    // For example, with delimiter "," and zero columns, the header becomes "RT (min)," and each
    // line becomes the time followed by ",".
    out += lone_delim;
    out += '\n';
    // The reservation is only an estimate: about 24 characters for a time and 6 per value plus the
    // delimiter. For example, 1000 times with 3 columns and "," reserve 1000 × (24 + 3 × 7) =
    // 45000 bytes.
    out.reserve(out.size() + times * (24 + width * (delim.size() + 6)));
    std::visit(
        [&](const auto& m) {
            for (std::size_t row = 0; row < times; ++row) {
                append_time(out, xlabels, row);
                append_row_values(out, m, static_cast<Eigen::Index>(row), labels ? &columns : nullptr, delim);
                out += lone_delim;
                out += '\n';
            }
        },
        data);
    return out;
}

void DataFile::export_csv(const std::filesystem::path& filename, const std::optional<LabelList>& labels,
                          std::string_view delim) const {
    // The CSV text is complete before the write starts, so a label error leaves any existing file
    // as it was.
    io::write_file_atomically(filename, to_csvstr(labels, delim));
}

std::string DataFile::get_info() const {
    const std::string rule(name.size(), '-');
    std::string out = "\n" + rule + "\n" + name + "\n" + rule + "\n";
    out += "Detector: " + detector.value_or("None") + "\n";
    out += "Xlabels: " + array_summary(xlabels) + "\n";
    out += "Ylabels: " + array_summary(ylabels) + "\n";
    out += "Data: " + matrix_summary(data) + "\n";
    out += "Metadata: " + metadata_summary(metadata) + "\n";
    return out;
}

std::ostream& operator<<(std::ostream& out, const DataFile& file) { return out << file.name; }

}  // namespace elutra::corvane
