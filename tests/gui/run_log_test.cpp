// What a run prints becomes log lines with levels: the words that announce a level, and
// the console stream tee that cuts output into lines.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "gui/console_to_log.hpp"
#include "gui/run_log.hpp"

namespace elutra::gui {
namespace {

// Each case pairs a line with the level it must get. Leading spaces are ignored, and the word
// warning later in a sentence does not make the line a warning.
TEST(RunLog, ALineAnnouncesItsLevelOrTakesTheStreamsOwn) {
    const std::vector<std::pair<std::string, LogLevel>> cases{
        {"Reading data...", LogLevel::info},
        {"Warning: No peaks found for trace 744", LogLevel::warning},
        {"[Manual Warning] Failed to fit C22: no data", LogLevel::warning},
        {"Integration cancelled: window closed without pressing 'Finish'.", LogLevel::warning},
        {"Error: Optimal parameters could not be found even after increasing iterations.", LogLevel::error},
        {"Could not create the folder /x: Permission denied", LogLevel::error},
        {"  Warning: indented", LogLevel::warning},
        {"No warning here, just a sentence", LogLevel::info},
    };
    for (const auto& [line, level] : cases) {
        EXPECT_EQ(level_of_line(line), level) << line;
    }
    // Standard error with no announcement stays an error.
    EXPECT_EQ(level_of_line("something broke", LogLevel::error), LogLevel::error);
}

// While routed exists, cout and cerr reach the sink one line at a time, and cerr lines without a
// marker default to error. A carriage return restarts the line, so only its last state is logged.
// Destroying routed flushes an unfinished line and puts back the original stream buffers.
TEST(ConsoleToLog, CutsBothStreamsIntoLinesAndRestoresTheConsole) {
    std::vector<std::pair<LogLevel, std::string>> lines;
    std::streambuf* const console_out = std::cout.rdbuf();
    std::streambuf* const console_err = std::cerr.rdbuf();
    {
        const ConsoleToLog routed([&](LogLevel level, const std::string& line) { lines.emplace_back(level, line); });
        std::cout << "first" << '\n' << "Warning: second\n";
        std::cerr << "a failure\n";
        // A redrawn progress line is logged once, in its last state.
        std::cout << "\rIntegrating:  0% 0/2" << std::flush << "\rIntegrating: 50% 1/2" << "\rIntegrating: 100% 2/2\n";
        // This line has no line break, but it is still logged when routed is destroyed.
        std::cout << "unfinished";
    }
    EXPECT_EQ(std::cout.rdbuf(), console_out);
    EXPECT_EQ(std::cerr.rdbuf(), console_err);
    const std::vector<std::pair<LogLevel, std::string>> expected{
        {LogLevel::info, "first"},
        {LogLevel::warning, "Warning: second"},
        {LogLevel::error, "a failure"},
        {LogLevel::info, "Integrating: 100% 2/2"},
        {LogLevel::info, "unfinished"},
    };
    // The order of the list is the order of the writes, across both streams.
    EXPECT_EQ(lines, expected);
}

// A sink that throws is still called for each line, and its exception never reaches the writer.
// Writing to cout neither throws nor leaves the stream in a failed state.
TEST(ConsoleToLog, ASinkThatThrowsLosesNothingOnTheConsoleAndStopsNoRun) {
    std::streambuf* const console_out = std::cout.rdbuf();
    int calls = 0;
    {
        const ConsoleToLog routed([&](LogLevel, const std::string&) {
            ++calls;
            throw std::runtime_error("log gone");
        });
        EXPECT_NO_THROW(std::cout << "one\ntwo\n");
        EXPECT_TRUE(std::cout.good());
    }
    // Two calls, one per line, show the tee kept going after the first throw.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(std::cout.rdbuf(), console_out);
}

}  // namespace
}  // namespace elutra::gui
