// The FID import from Python: elutra.fid_import reads a folder of GC-FID text exports.
#include <pybind11/numpy.h>

#include <sstream>

#include "bindings.hpp"
#include "fid/import_data.hpp"
#include "python_stream.hpp"

namespace elutra::python {
namespace {

// Each entry goes through text, so a byte that is not valid UTF-8 is replaced rather than raising.
py::list text_list(const std::vector<std::string>& values) {
    py::list texts;
    for (const auto& value : values) texts.append(text(value));
    return texts;
}

// None when the import found no such column.
py::object optional_text(const std::optional<std::string>& value) {
    return value ? py::object(text(*value)) : py::none();
}

// A metadata value is either one string or a section of name-to-string pairs. A section becomes a
// nested dict one level deep; for example, Run with Date "x" becomes {"Run": {"Date": "x"}}.
py::dict metadata_dict(const fid::Metadata& metadata) {
    py::dict entries;
    for (const auto& [key, value] : metadata) {
        if (const auto* single = std::get_if<std::string>(&value)) {
            entries[text(key)] = text(*single);
            continue;
        }
        py::dict section;
        // Any value that is not a single string is read as a section.
        for (const auto& [name, entry] : std::get<fid::MetadataSection>(value)) section[text(name)] = text(entry);
        entries[text(key)] = section;
    }
    return entries;
}

// Of the processed data only whether it exists is given, as a bool; its values are not passed to
// Python.
py::dict sample_dict(const fid::SampleRecord& record) {
    py::dict columns;
    // Columns are keyed by name, so a repeated column name keeps only the last column's values.
    for (const auto& column : record.raw_data.columns) {
        // NumPy copies: the run data is gone once this call returns.
        columns[text(column.name)] = py::array_t<double>(static_cast<py::ssize_t>(column.values.size()), column.values.data());
    }
    py::dict sample;
    sample["metadata"] = metadata_dict(record.metadata);
    sample["raw_data"] = columns;
    sample["processed"] = record.processed_data.has_value();
    return sample;
}

// Reads the folder under an interruptible run. It then copies everything into Python objects
// before the ImportResult goes out of scope at return.
py::dict fid_import(const py::object& folder, bool verbose) {
    const std::filesystem::path path(path_argument(folder));
    PythonConsole console(verbose, false);
    std::istringstream no_answers;  // the folder is given, so nothing is asked
    // The answer stream is empty, so anything import_data would ask gets no input.
    const fid::ImportResult imported =
        run_interruptible(console, [&] { return fid::import_data(path, console.out(), no_answers); });
    py::dict samples;
    // One entry per sample, keyed by sample name, in the order data_dict holds them.
    for (const auto& [name, record] : imported.data_dict.samples) samples[text(name)] = sample_dict(record);
    py::dict result;
    result["samples"] = samples;
    result["time_column"] = optional_text(imported.time_column);
    result["signal_column"] = optional_text(imported.signal_column);
    result["no_time_col"] = text_list(imported.no_time_col);
    result["no_signal_col"] = text_list(imported.no_signal_col);
    result["unprocessed_samples"] = text_list(imported.unprocessed_samples);
    // The two paths go through path_text rather than text, so undecodable bytes in them survive as
    // os.fsdecode keeps them.
    result["output_path"] = path_text(imported.output_path.string());
    result["figures_path"] = path_text(imported.figures_path.string());
    return result;
}

}  // namespace

void add_fid_import(py::module_& module) {
    // verbose defaults to True, as in the conversion functions.
    module.def("fid_import", &fid_import, py::arg("folder"), py::arg("verbose") = true,
               "Reads every .txt GC-FID export directly inside folder and merges it with the folder's earlier "
               "results ('Elutra output/FID_output.json', created with its Figures folder when missing).\n\n"
               "Returns a dict: samples (name -> {'metadata', 'raw_data': {column: float64 array}, 'processed'}), "
               "time_column, signal_column, no_time_col and no_signal_col (files without such a column), "
               "unprocessed_samples, output_path and figures_path. Raises FileNotFoundError for a missing folder "
               "and elutra.Cancelled when it holds no .txt file.");
}

}  // namespace elutra::python
