/*
 * Replaces the console process with the window tool that sits beside it.
 */
#include "app/window_tool.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace elutra::app {

int hand_over_to_window_tool(char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // Uses the folder of the running program's resolved /proc path, falling back to argv[0]'s
    // folder when that link cannot be read.
    const std::filesystem::path tool = (error ? std::filesystem::path(argv[0]) : self).parent_path() / window_tool_name;
    ::execv(tool.c_str(), argv);
    std::cerr << "elutra-cli: the window commands could not be started (" << tool.string()
              << "): " << std::strerror(errno) << '\n';
    return 1;
}

}  // namespace elutra::app
