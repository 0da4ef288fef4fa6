// Batch integration with a method from Python: elutra.integrate (the package reads the results
// table back). The runs draw their figures in hidden Qt windows, so a QApplication is needed.
// Python's headers come before Qt's, whose `slots` macro would rewrite a name in them.
#include "bindings.hpp"
#include "python_stream.hpp"

#include <QApplication>
#include <QByteArray>
#include <QThread>
#include <QtGlobal>

#include <stdexcept>

#include "fid/result_files.hpp"
#include "fid/window/fid_method_run.hpp"
#include "figure/application.hpp"
#include "integration/batch_audit.hpp"
#include "integration/batch_report.hpp"
#include "integration/batch_run.hpp"
#include "model/method.hpp"

namespace elutra::python {
namespace {
namespace fs = std::filesystem;

// Makes the process's QApplication on this thread when there is none, with the offscreen
// platform: figures are saved, never shown. An application that exists already (a notebook's Qt
// event loop) is used; Qt's widgets live on its thread, so another thread may not run a batch.
void ensure_offscreen_application() {
    if (QCoreApplication::instance() == nullptr) {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        const bool had_platform = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        figure::ensure_application();
        if (had_platform) {
            qputenv("QT_QPA_PLATFORM", platform);
        } else {
            qunsetenv("QT_QPA_PLATFORM");
        }
        return;
    }
    if (QCoreApplication::instance()->thread() != QThread::currentThread()) {
        throw std::runtime_error(
            "elutra.integrate runs on the thread of the process's Qt application (the thread that first "
            "called it); call it from that thread.");
    }
}

py::list sample_list(const std::vector<integration::BatchSample>& samples) {
    py::list entries;
    for (const auto& sample : samples) {
        py::list not_found;
        for (const auto& name : sample.not_found) not_found.append(text(name));
        py::dict entry;
        entry["sample_name"] = text(sample.sample_name);
        entry["not_found"] = not_found;
        entry["failure"] = sample.failure.empty() ? py::object(py::none()) : py::object(text(sample.failure));
        entries.append(entry);
    }
    return entries;
}

py::dict batch_outcome(const model::Method& method, const model::MethodStamp& stamp, const std::string& folder,
                       bool report, PythonConsole& console) {
    // As each sample is saved its line is printed and Ctrl-C looked for.
    const integration::BatchOptions options{.stamp = stamp,
                                            .out = &console.out(),
                                            .progress = [&console](const integration::BatchProgress& saved) {
                                                console.out() << integration::saved_sample_line(saved) << '\n';
                                                console.check_interrupt();
                                            }};
    std::optional<fs::path> report_path;
    const integration::BatchResult result = run_interruptible(console, [&] {
        integration::BatchResult run = integration::integrate_with_method(method, folder, options);
        if (report) report_path = integration::write_batch_report(run, stamp);
        return run;
    });
    py::dict outcome;
    outcome["complete"] = result.complete();
    outcome["output_folder"] = path_text(result.run.output_folder.string());
    outcome["results_file"] = path_text(result.run.results_file_path.string());
    outcome["figures_folder"] = path_text(result.run.figures_folder.string());
    outcome["samples"] = sample_list(result.samples);
    outcome["report"] = report_path ? py::object(path_text(report_path->string())) : py::none();
    return outcome;
}

// Before each sample Ctrl-C is looked for; the samples done before stay saved.
py::dict fid_outcome(const model::Method& method, const model::MethodStamp& stamp, const std::string& folder,
                     PythonConsole& console) {
    const auto before_sample = [&console](std::size_t, std::size_t, const std::string&) { console.check_interrupt(); };
    const bool complete = run_interruptible(
        console, [&] { return fid::run_fid_method(method, stamp, folder, console.out(), before_sample); });
    const fs::path output = fs::path(folder) / "Elutra output";
    py::dict outcome;
    outcome["complete"] = complete;
    outcome["output_folder"] = path_text(output.string());
    outcome["results_file"] = path_text((output / fid::peak_areas_file_name).string());
    outcome["retention_times_file"] = path_text((output / fid::retention_times_file_name).string());
    outcome["figures_folder"] = path_text((output / "Figures").string());
    outcome["samples"] = py::list();
    outcome["report"] = py::none();
    return outcome;
}

py::dict integrate(const py::object& folder, const py::object& method_path, bool report, bool verbose) {
    const std::string samples = path_argument(folder);
    const std::string method_file = path_argument(method_path);
    ensure_offscreen_application();
    model::Method method;
    model::MethodStamp stamp;
    {
        const py::gil_scoped_release release;
        method = model::load_method(method_file);
        stamp = integration::method_stamp(method_file, ELUTRA_VERSION);
    }
    PythonConsole console(verbose, false);
    py::dict outcome = method.mode == model::Mode::fid ? fid_outcome(method, stamp, samples, console)
                                                       : batch_outcome(method, stamp, samples, report, console);
    outcome["mode"] = std::string(model::to_text(method.mode));
    return outcome;
}

}  // namespace

void add_integration(py::module_& module) {
    module.def("_integrate", &integrate, py::arg("folder"), py::arg("method"), py::arg("report") = false,
               py::arg("verbose") = true,
               "Integrates every sample of folder with the method file (elutra-cli integrate --method); returns "
               "a dict of the outputs' paths and the samples integrated.");
}

}  // namespace elutra::python
