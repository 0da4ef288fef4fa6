// layer_check TABLE ROOT [QT_WIDGETS_INCLUDE_FOLDER]: lists every #include below ROOT/src that the
// layer table forbids, Qt Widgets headers outside the layers that may use them included, and every
// temporary allowance no include needs any more; fails when it lists anything.
#include <exception>
#include <fstream>
#include <iostream>

#include "include_check.hpp"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "Usage: layer_check LAYER_TABLE REPOSITORY_ROOT [QT_WIDGETS_INCLUDE_FOLDER]\n";
        return 2;
    }
    try {
        std::ifstream table_file(argv[1]);
        if (!table_file) {
            std::cerr << "Cannot read the layer table " << argv[1] << "\n";
            return 2;
        }
        const auto table = elutra::layers::read_layer_table(table_file);
        const auto widget_headers = elutra::layers::widget_headers(argc == 4 ? argv[3] : "");
        const auto result = elutra::layers::check_includes(argv[2], table, widget_headers);
        for (const auto& breach : result.breaches) std::cout << describe(breach) << "\n";
        for (const auto& allowance : result.unused_allowances)
            std::cout << "Allowance no longer needed, delete it from cmake/layers.cmake: " << allowance.from
                      << " -> \"" << allowance.include << "\"\n";
        if (result.breaches.empty() && result.unused_allowances.empty()) return 0;
        std::cout << result.breaches.size() << " include(s) cross the layer table (cmake/layers.cmake)\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 2;
    }
}
