// The reader from Python: elutra.read, elutra.read_metadata, DataDirectory and DataFile.
#include <pybind11/stl.h>

#include <memory>
#include <sstream>

#include "arrays.hpp"
#include "bindings.hpp"
#include "corvane/data_directory.hpp"
#include "corvane/reader.hpp"
#include "io/error.hpp"

namespace elutra::python {
namespace {

using corvane::DataFilePtr;

// A data file as Python holds it: shared with its directory, read-only.
struct FileHandle {
    // The handle owns the file through the pointer. The NumPy views made from `data`, `xlabels`
    // and `ylabels` keep the Python DataFile alive, and through it the file's memory.
    DataFilePtr file;
};

// The directory is held as shared and const, so every DataFile taken from it holds the same file
// pointers as the directory's own vectors, and nothing changes the read result afterwards.
struct DirectoryHandle {
    std::shared_ptr<const corvane::DataDirectory> directory;
};

// Each key and value goes through text, so invalid UTF-8 in metadata is replaced instead of
// raising. The dict keeps the metadata's iteration order, because Python dicts keep insertion
// order.
py::dict metadata_dict(const corvane::Metadata& metadata) {
    py::dict entries;
    for (const auto& [key, value] : metadata) entries[text(key)] = text(value);
    return entries;
}

// A new FileHandle is made on every call, so two calls give distinct Python objects for the same
// underlying file.
py::list file_list(const std::vector<DataFilePtr>& files) {
    py::list handles;
    for (const auto& file : files) handles.append(FileHandle{file});
    return handles;
}

std::string element_type(const corvane::Matrix& matrix) {
    // The names must follow the order of the Matrix variant's alternatives: index 0 is uint32 and
    // index 4 is float64. Adding or reordering an alternative means changing this table too.
    constexpr const char* names[] = {"uint32", "int64", "uint64", "float32", "float64"};
    return names[matrix.index()];
}

std::string file_repr(const corvane::DataFile& file) {
    std::ostringstream out;
    // The output looks like DataFile('MSD1.MS', detector='MS', data=float32[1200, 500]), or
    // detector=None for an analog file. py::repr supplies the quotes.
    out << "DataFile(" << std::string(py::repr(text(file.name))) << ", detector="
        << (file.detector ? std::string(py::repr(text(*file.detector))) : "None") << ", data=" << element_type(file.data)
        << '[' << corvane::matrix_rows(file.data) << ", " << corvane::matrix_cols(file.data) << "])";
    return out.str();
}

std::string directory_repr(const corvane::DataDirectory& directory) {
    std::ostringstream out;
    // The header gives the counts of both vectors. Each data file then follows on an indented
    // line, and analog files come last, marked "(analog)".
    out << "DataDirectory(" << std::string(py::repr(text(directory.name))) << ", "
        << directory.datafiles.size() << " data files, " << directory.analog.size() << " analog, metadata="
        << std::string(py::repr(metadata_dict(directory.metadata))) << ")";
    for (const auto& file : directory.datafiles) out << "\n  " << file_repr(*file);
    for (const auto& file : directory.analog) out << "\n  " << file_repr(*file) << "  (analog)";
    return out.str();
}

// A Python label: int, float or str, as the reader compares and prints them.
corvane::Label label_of(const py::handle& value) {
    // bool is tested first because Python's bool is a subclass of int. Without this test, True
    // would pass as the label 1.
    if (py::isinstance<py::bool_>(value)) throw py::type_error("Invalid type for labels.");
    // An int outside the int64 range fails in the cast and does not become a label.
    if (py::isinstance<py::int_>(value)) return value.cast<std::int64_t>();
    if (py::isinstance<py::float_>(value)) return value.cast<double>();
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    throw py::type_error("Invalid type for labels.");
}

std::optional<corvane::LabelList> label_list(const py::object& labels) {
    if (labels.is_none()) return std::nullopt;
    // None means no selection, so all labels are used. A str, or any value that is not iterable,
    // becomes a one-label list. str is tested before the iterable check because a str is iterable
    // and would split into characters. For example, 'TIC' gives ['TIC'], 300 gives [300], and
    // [300, 301.5] gives two labels, each checked by label_of.
    if (py::isinstance<py::str>(labels) || !py::isinstance<py::iterable>(labels)) return corvane::LabelList{label_of(labels)};
    corvane::LabelList list;
    for (const auto& label : labels) list.push_back(label_of(label));
    return list;
}

void add_data_file(py::module_& module) {
    py::class_<FileHandle>(module, "DataFile", "One detector's data: a matrix over retention times and labels.")
        .def_property_readonly("name", [](const FileHandle& h) { return text(h.file->name); }, "The file's name.")
        .def_property_readonly(
            "detector", [](const FileHandle& h) { return h.file->detector ? py::object(text(*h.file->detector)) : py::none(); },
            "'UV', 'MS', 'FID', 'TCD', 'RID', 'CAD', 'ELSD', or None for analog data such as pressure.")
        .def_property_readonly(
            "xlabels", [](const py::object& self) { return array_view(self.cast<const FileHandle&>().file->xlabels, self); },
            "Retention times in minutes, one per row of data (a read-only view).")
        .def_property_readonly(
            "ylabels", [](const py::object& self) { return array_view(self.cast<const FileHandle&>().file->ylabels, self); },
            "One label per column of data: m/z values, wavelengths or one text label.")
        .def_property_readonly(
            "data", [](const py::object& self) { return matrix_view(self.cast<const FileHandle&>().file->data, self); },
            "Rows are retention times, columns labels, in the instrument's own element type (a read-only view "
            "of the file's memory; it keeps the file alive).")
        .def_property_readonly("metadata", [](const FileHandle& h) { return metadata_dict(h.file->metadata); },
                               "The file's metadata, in the order the reader found it.")
        .def(
            "extract_traces",
            [](const FileHandle& h, const py::object& labels) {
                // The labels are converted before any trace is extracted, so a bad label raises
                // TypeError before any work is done.
                const auto list = label_list(labels);
                // Without an owner NumPy copies the traces, which were built for this call alone.
                return matrix_view(list ? h.file->extract_traces(*list) : h.file->extract_traces(), py::handle());
            },
            py::arg("labels") = py::none(),
            "The traces of the labels (all when None), one row per label in the requested order.")
        .def(
            "to_csv",
            [](const FileHandle& h, const py::object& path, const py::object& labels, const std::string& delim) -> py::object {
                const auto list = label_list(labels);
                // Without a path, the CSV text is built with the GIL held and returned as str.
                if (path.is_none()) return text(h.file->to_csvstr(list, delim));
                // path_argument calls into Python, so it must run before the GIL is released. Only
                // export_csv runs without the GIL.
                const std::string target = path_argument(path);
                const py::gil_scoped_release release;
                h.file->export_csv(target, list, delim);
                return py::none();
            },
            py::arg("path") = py::none(), py::arg("labels") = py::none(), py::arg("delim") = ",",
            "Writes the CSV text ('RT (min)' and the labels, one line per retention time) to path, or returns it "
            "when path is None.")
        .def("get_info", [](const FileHandle& h) { return text(h.file->get_info()); }, "A text summary.")
        .def("__str__", [](const FileHandle& h) { return text(h.file->name); })
        .def("__repr__", [](const FileHandle& h) { return file_repr(*h.file); });
}

void add_data_directory(py::module_& module) {
    // Name lookups upper-case the given name and search by_name, which is why d['msd1.ms'] finds
    // 'MSD1.MS'.
    py::class_<DirectoryHandle>(module, "DataDirectory",
                                "One instrument data directory: its data files and metadata. d['MSD1.MS'] finds a "
                                "file by name without regard to case.")
        .def_property_readonly("name", [](const DirectoryHandle& h) { return text(h.directory->name); })
        .def_property_readonly("metadata", [](const DirectoryHandle& h) { return metadata_dict(h.directory->metadata); },
                               "The directory's metadata (for example date and vial position).")
        .def_property_readonly("datafiles", [](const DirectoryHandle& h) { return file_list(h.directory->datafiles); },
                               "The files with a detector, in the order they were read.")
        .def_property_readonly("analog", [](const DirectoryHandle& h) { return file_list(h.directory->analog); },
                               "The files without a detector (pressure, unnamed signals).")
        .def_property_readonly("detectors", [](const DirectoryHandle& h) {
            py::list names;
            // The names are appended in the order of the directory's detectors collection. Each
            // goes through text like every other string.
            for (const auto& detector : h.directory->detectors) names.append(text(detector));
            return names;
        }, "The detectors of the data files, sorted.")
        .def("get_detector", [](const DirectoryHandle& h, const std::string& detector) {
            return file_list(h.directory->get_detector(detector));
        }, py::arg("detector"), "The files of a detector ('uv' finds 'UV'); KeyError when there is none.")
        .def("__getitem__", [](const DirectoryHandle& h, const std::string& name) {
            const auto found = h.directory->by_name.find(corvane::upper_case(name));
            // On a miss, get_file(name) is called only for the KeyError it raises, so Python sees
            // the reader's own message. Its result is discarded.
            if (found == h.directory->by_name.end()) (void)h.directory->get_file(name);  // raises its KeyError
            return FileHandle{found->second};
        })
        .def("__contains__", [](const DirectoryHandle& h, const std::string& name) {
            // __contains__ upper-cases the name the same way as __getitem__, so `name in d` agrees
            // with d[name].
            return h.directory->by_name.contains(corvane::upper_case(name));
        })
        .def("__len__", [](const DirectoryHandle& h) { return h.directory->datafiles.size(); })
        .def("__iter__", [](const DirectoryHandle& h) { return py::iter(file_list(h.directory->datafiles)); })
        .def("get_info", [](const DirectoryHandle& h) { return text(h.directory->get_info()); }, "A text summary.")
        .def("__str__", [](const DirectoryHandle& h) {
            std::ostringstream out;
            // __str__ uses the directory's own operator<<, while __repr__ builds the per-file
            // listing in directory_repr.
            out << *h.directory;
            return text(out.str());
        })
        .def("__repr__", [](const DirectoryHandle& h) { return directory_repr(*h.directory); });
}

corvane::ReadOptions read_options(const py::object& prec, const py::object& files, const py::object& hrms) {
    corvane::ReadOptions options;
    try {
        // The precision goes through operator.index, so an int or an object with __index__ is
        // accepted, but 2.0 or '2' is not. A Python error from index, or a cast error for a value
        // beyond int's range, both become ValueError("Invalid precision: …"). For example, prec=3
        // gives 3, and prec=2.5 raises ValueError.
        options.prec = py::module_::import("operator").attr("index")(prec).cast<int>();
    } catch (const py::error_already_set&) {
        throw py::value_error("Invalid precision: " + std::string(py::str(prec)) + ".");
    } catch (const py::cast_error&) {
        throw py::value_error("Invalid precision: " + std::string(py::str(prec)) + ".");
    }
    // Only a real bool is accepted, so 1 or None raises TypeError instead of being converted by
    // truth value.
    if (!py::isinstance<py::bool_>(hrms)) throw py::type_error("The hrms flag must be a boolean.");
    options.hrms = hrms.cast<bool>();
    if (!files.is_none()) {
        // str and bytes are iterable, but they are rejected so that one name is not read as a list
        // of letters. Each item goes through path_argument, so names may be str, bytes or
        // PathLike.
        if (py::isinstance<py::str>(files) || py::isinstance<py::bytes>(files) || !py::isinstance<py::iterable>(files)) {
            throw py::type_error("The requested_files argument must be a list.");
        }
        for (const auto& name : files) options.requested_files.push_back(path_argument(name));
    }
    return options;
}

DirectoryHandle read_directory(const py::object& path, const py::object& prec, const py::object& files,
                               const py::object& hrms) {
    const std::string folder = path_argument(path);
    const corvane::ReadOptions options = read_options(prec, files, hrms);
    // Every Python argument has been converted above, so the read can run without the GIL and
    // other Python threads keep running. The result is moved into a shared const directory.
    const py::gil_scoped_release release;
    return {std::make_shared<const corvane::DataDirectory>(corvane::read(folder, options))};
}

py::dict read_directory_metadata(const py::object& path) {
    const std::string folder = path_argument(path);
    corvane::DirectoryMetadata result;
    {
        const py::gil_scoped_release release;
        // The error_code overload keeps is_directory from throwing: an unreadable path returns
        // false and is reported as FileNotFound.
        std::error_code unreadable;
        // The vendors' metadata readers expect a folder; a missing one is the caller's mistake.
        if (!std::filesystem::is_directory(folder, unreadable)) throw FileNotFound(folder + " is not a directory.");
        result = corvane::read_metadata(folder);
    }
    py::list datafiles;
    // The variant holds either file names or already-read files. `if constexpr` picks the
    // conversion per element type: strings become str, and anything else is wrapped in a
    // FileHandle, sharing the file.
    std::visit(
        [&datafiles](const auto& files) {
            for (const auto& file : files) {
                if constexpr (std::is_same_v<std::decay_t<decltype(file)>, std::string>) {
                    datafiles.append(text(file));
                } else {
                    datafiles.append(FileHandle{file});
                }
            }
        },
        result.datafiles);
    py::dict entries;
    entries["datafiles"] = datafiles;
    entries["metadata"] = metadata_dict(result.metadata);
    return entries;
}

}  // namespace

void add_reading(py::module_& module) {
    // The classes are registered before the functions, so the signatures pybind11 generates for
    // read and read_metadata can name DataDirectory and DataFile.
    add_data_file(module);
    add_data_directory(module);
    module.def("read", &read_directory, py::arg("path"), py::arg("prec") = 0, py::arg("files") = py::none(),
               py::arg("hrms") = false,
               "Reads an Agilent .D or Waters .raw directory into a DataDirectory.\n\n"
               "prec: decimals of the m/z labels (points whose rounded m/z coincide are summed). files: read only "
               "these file names (any letter case). hrms: also read MassHunter high-resolution MS data.\n"
               "Raises FileNotFoundError for a path that is not a directory, ParseError for a file that cannot be "
               "understood, ValueError for a directory of no known vendor.");
    module.def("read_metadata", &read_directory_metadata, py::arg("path"),
               "The metadata of a data directory without reading all its data: {'datafiles': [...], 'metadata': "
               "{...}}; datafiles holds names, or DataFile objects when the directory had to be read.");
}

}  // namespace elutra::python
