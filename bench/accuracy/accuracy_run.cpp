// Runs the modes of the accuracy sets in DIR through the real windows (offscreen) and
// writes one row per true peak to OUT (see accuracy_runner.hpp); the figures of the run
// go to standard output as a table. Modes named after OUT limit the run to them.
#include <QApplication>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "accuracy_runner.hpp"
#include "accuracy_summary.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "Usage: accuracy_run SETS_DIR MEASUREMENTS_CSV [HPLC|General|FID ...]\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const std::filesystem::path sets = argv[1];
    const std::vector<std::string> modes(argv + 3, argv + argc);
    elutra::accuracy::isolate_settings(sets / "settings");
    const auto measurements = modes.empty() ? elutra::accuracy::run_all_modes(sets)
                                            : elutra::accuracy::run_modes(sets, modes);
    elutra::accuracy::write_measurements(argv[2], measurements);
    std::cout << elutra::accuracy::summary_table(measurements);
    return 0;
}
