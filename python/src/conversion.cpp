// The conversions from Python: elutra.hplc_to_csv and elutra.ic_ms_to_csv.
#include <pybind11/stl.h>

#include <sstream>

#include "bindings.hpp"
#include "conversion/hplc_to_csv.hpp"
#include "conversion/ic_ms_to_csv.hpp"
#include "python_stream.hpp"

namespace elutra::python {
namespace {

using conversion::ConversionResult;

py::list path_list(const std::vector<std::string>& paths) {
    py::list texts;
    for (const auto& path : paths) texts.append(path_text(path));
    return texts;
}

// Each note becomes a (path, reason) tuple; the reason goes through text, so a bad byte is
// replaced rather than raising.
py::list note_list(const std::vector<conversion::ConversionNote>& notes) {
    py::list entries;
    for (const auto& note : notes) entries.append(py::make_tuple(path_text(note.path), text(note.reason)));
    return entries;
}

// The keys are the ones result_doc lists. files_skipped is None when the optional is empty and a
// list otherwise, even an empty one.
py::dict result_dict(const ConversionResult& result) {
    py::dict entries;
    entries["input_path"] = path_text(result.input_path);
    entries["output_path"] = path_text(result.output_path);
    entries["files_exported"] = path_list(result.files_exported);
    entries["files_skipped"] = result.files_skipped ? py::object(path_list(*result.files_skipped)) : py::none();
    entries["passed_over"] = note_list(result.passed_over);
    entries["failures"] = note_list(result.failures);
    return entries;
}

using Converter = ConversionResult (*)(const std::string& folder, const std::optional<std::string>& out,
                                       std::ostream& progress, bool keep_going);

// Each progress line ends one input, so each is a point where Ctrl-C stops the conversion; what
// was written stays.
py::dict convert(Converter converter, const py::object& folder, const py::object& out, bool keep_going, bool verbose) {
    // Both path arguments are converted before the console is made and before any conversion
    // starts, so a wrong argument type raises first.
    const std::string base = path_argument(folder);
    // None is passed on as nullopt, leaving the converter to choose its default output folder,
    // named in each summary.
    const std::optional<std::string> output = out.is_none() ? std::nullopt : std::optional(path_argument(out));
    PythonConsole console(verbose, true);
    // The result is turned into a dict only after the run returns.
    return result_dict(run_interruptible(console, [&] { return converter(base, output, console.out(), keep_going); }));
}

// Adapts hplc_to_csv, which also takes an answer stream, to the shared Converter signature.
ConversionResult hplc(const std::string& folder, const std::optional<std::string>& out, std::ostream& progress,
                      bool keep_going) {
    std::istringstream no_answers;  // the folder is given, so nothing is asked
    return conversion::hplc_to_csv(folder, out, no_answers, progress, keep_going);
}

ConversionResult ic_ms(const std::string& folder, const std::optional<std::string>& out, std::ostream& progress,
                       bool keep_going) {
    // ic_ms_to_csv already takes these arguments, so it is forwarded unchanged.
    return conversion::ic_ms_to_csv(folder, out, progress, keep_going);
}

// Appended after a blank line to each function's summary, since both return the same dict.
constexpr const char* result_doc =
    "Returns a dict: input_path, output_path, files_exported (paths in writing order), files_skipped (IC-MS: "
    "exports without a table, else None), passed_over and failures ((path, reason) pairs). keep_going: a folder "
    "that cannot be read is listed in failures instead of raising. verbose: print a line per input.";

// One row per Python function: its name, the adapter it calls and its docstring summary.
struct ConversionEntry {
    const char* name;
    Converter converter;
    const char* summary;
};

}  // namespace

void add_conversion(py::module_& module) {
    const ConversionEntry entries[] = {
        {"hplc_to_csv", &hplc,
         "Converts every Agilent .D directory in folder to one CSV file per MS file, into out or "
         "'elutra - raw hplc csv' inside folder."},
        {"ic_ms_to_csv", &ic_ms,
         "Converts the IC-MS text exports in the subfolders of folder to CSV files sorted into cation, anion and "
         "uncategorized folders, into out or 'Converted Raw Data' inside folder."},
    };
    for (const auto& entry : entries) {
        // The lambda captures its entry's function pointer by value, so each Python function calls
        // its own converter. The defaults are out=None, keep_going=False and verbose=True.
        module.def(
            entry.name,
            [converter = entry.converter](const py::object& folder, const py::object& out, bool keep_going,
                                          bool verbose) { return convert(converter, folder, out, keep_going, verbose); },
            py::arg("folder"), py::arg("out") = py::none(), py::arg("keep_going") = false, py::arg("verbose") = true,
            (std::string(entry.summary) + "\n\n" + result_doc).c_str());
    }
}

}  // namespace elutra::python
