/*
 * Registers "method from-results" under a "method" parent that demands exactly one subcommand, and
 * registers "integrate" on the app itself. from-results first offers the folder to the FID hook.
 * Only when the hook yields no method does it build an HPLC or General method from the run's
 * results table and record, then save it to the method path. integrate loads a method, stamps it
 * with its path and the program version, and dispatches on the method's mode to the FID runner or
 * to integrate_with_method. An incomplete run ends in an Error that points to the list printed
 * earlier.
 */
#include "integration/method_commands.hpp"

#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include <CLI/CLI.hpp>
#include <QByteArray>
#include <QtGlobal>

#include "integration/batch_report.hpp"
#include "integration/batch_run.hpp"
#include "integration/method_from_results.hpp"
#include "io/error.hpp"
#include "model/method.hpp"
#include "model/parameter_options.hpp"

namespace elutra::integration {
namespace {

// Command-line fields kept apart from the options: the trace, windows and signal column arrive as
// plain strings and vectors and become optionals only in run_from_results.
struct FromResultsCommand {
    std::string output_folder;
    std::string method_path = "method.json";
    FromResultsOptions options;
    std::string reference_trace;
    std::vector<double> reference_window;
    std::vector<double> window;
    std::string signal_column;
};

// Two numbers make a window and any other count makes none; {2.5, 9} gives 2.5 to 9, while {}
// gives nullopt.
std::optional<model::TimeWindow> window_of(const std::vector<double>& bounds) {
    if (bounds.size() != 2) return std::nullopt;
    return model::TimeWindow{io::Number(bounds[0]), io::Number(bounds[1])};
}

// The FID hook goes first. When it finds an FID method, that method is saved as it is, and none of
// the HPLC/General options given on the command line are used.
void run_from_results(FromResultsCommand& command, const FidMethodFromResults& fid_from_results) {
    if (fid_from_results) {
        if (const auto method = fid_from_results(command.output_folder, std::cout)) {
            model::save_method(*method, command.method_path);
            std::cout << "Method: " << command.method_path << " (FID, " << method->labels.size() << " labels)\n";
            return;
        }
    }
    // Works on a copy so the parsed command is left untouched.
    FromResultsOptions options = command.options;
    if (!command.reference_trace.empty()) {
        // A given trace replaces any normalization already in the options; an absent window means
        // the reference peak is searched over the whole trace.
        options.normalization =
            model::MethodNormalization{command.reference_trace, window_of(command.reference_window)};
    }
    // Always overwritten: without --window this becomes nullopt, and method_from_results then
    // refuses a General run.
    options.general_window = window_of(command.window);
    if (!command.signal_column.empty()) options.signal_column = command.signal_column;
    const model::Method method = method_from_results(command.output_folder, options, std::cout);
    model::save_method(method, command.method_path);
    std::cout << "Method: " << command.method_path << " (" << method.compounds.size() << " compounds)\n";
}

void add_from_results_command(CLI::App& method, const FidMethodFromResults& fid_from_results) {
    auto command = std::make_shared<FromResultsCommand>();
    auto* sub = method.add_subcommand("from-results", "Write a method from the outputs of a finished interactive run");
    sub->add_option("output_folder", command->output_folder,
                    "The run's Output_Elutra or \"Elutra output\" (FID) folder, or its sample folder")
        ->required();
    sub->add_option("-o,--output", command->method_path, "The method file to write")->capture_default_str();
    model::add_parameter_options(*sub, command->options.parameters, model::peak_parameter_table());
    // The check lets only positive tolerances through.
    sub->add_option("--tolerance", command->options.tolerance,
                    "Minutes between a compound's time and a detected peak it may take")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    auto* trace = sub->add_option("--reference-trace", command->reference_trace,
                                  "HPLC: the run aligned retention times on the tallest peak of this trace");
    sub->add_option("--reference-window", command->reference_window, "Window searched for the reference peak: A,B")
        ->delimiter(',')
        ->expected(2)
        ->needs(trace);
    sub->add_option("--window", command->window, "General: the window the run used, A,B")->delimiter(',')->expected(2);
    sub->add_option("--signal-column", command->signal_column, "General: the signal column the run used");
    // The lambda keeps both the shared command and its own copy of the FID hook, so both outlive
    // registration.
    sub->callback([command, fid_from_results] { run_from_results(*command, fid_from_results); });
}

struct IntegrateCommand {
    std::string method_path;
    std::string folder;
    bool report = false;
};

void run_integrate(const IntegrateCommand& command, const std::string& version, const FidMethodRunner& run_fid) {
    // Each line is flushed as it is written, so per-sample lines reach the console even if a later
    // step throws.
    std::cout << std::unitbuf;
    const model::Method method = model::load_method(command.method_path);
    const model::MethodStamp stamp = method_stamp(command.method_path, version);
    // Figures are drawn for the outputs, never shown: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bool complete = false;
    // The method's mode alone picks the path; the folder's contents are not checked against it
    // here.
    if (method.mode == model::Mode::fid) {
        if (!run_fid) throw ValueError("This elutra-cli cannot run FID methods.");
        complete = run_fid(method, stamp, command.folder);
    } else {
        const BatchResult result = integrate_with_method(method, command.folder, {.stamp = stamp});
        // The report is written even when some samples failed, because the completeness check
        // comes after it.
        if (command.report) std::cout << "Report: " << write_batch_report(result, stamp).string() << '\n';
        complete = result.complete();
    }
    // The run's per-sample lines have already been printed; this turns an incomplete run into an
    // error.
    if (!complete) throw Error("Not every sample was processed; see the list above.");
}

}  // namespace

void add_method_commands(CLI::App& app, const std::string& elutra_version, FidMethodHooks fid) {
    auto* method = app.add_subcommand("method", "Method files: integration settings and picks saved for batch runs");
    // Exactly one subcommand is required, so a bare "method" is rejected by CLI11.
    method->require_subcommand(1);
    add_from_results_command(*method, fid.from_results);

    auto command = std::make_shared<IntegrateCommand>();
    // "integrate" hangs on the app itself, not under "method".
    auto* sub = app.add_subcommand("integrate", "Integrate every sample of a folder with a method, with no window");
    sub->add_option("--method", command->method_path, "The method file")->required();
    sub->add_option("folder", command->folder, "Folder of sample files")->required();
    sub->add_flag("--report", command->report,
                  "HPLC and General: write Output_Elutra/batch_report.md, a one-page summary with the figures");
    // The version is captured by value so the callback does not depend on the caller's string
    // living on.
    sub->callback([command, elutra_version, run_fid = fid.run] { run_integrate(*command, elutra_version, run_fid); });
}

}  // namespace elutra::integration
