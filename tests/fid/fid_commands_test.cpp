/*
 * Tests the FID command-line subcommands by registering them on a fresh CLI11 app, passing each
 * argument list through it and comparing what was printed. One test works on a small two-sample
 * results file in a temporary folder: it counts, lists and deletes samples by pattern. The other
 * checks that bad option values are rejected while parsing, before any work starts.
 */
#include "fid/window/fid_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <QTemporaryDir>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "fid/result_files.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::fid {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Runs one command line through the subcommands and returns what it wrote on standard output.
std::string run(std::vector<std::string> args) {
    CLI::App app{"test"};
    add_fid_commands(app);
    std::ostringstream captured;
    // Output is captured by swapping std::cout's buffer. The old buffer must go back before the
    // rethrow too, or later writes would go into the local ostringstream after it is destroyed.
    std::streambuf* original = std::cout.rdbuf(captured.rdbuf());
    // CLI11 skips the first entry as the program name. The c_str pointers stay valid because args
    // outlives the parse.
    std::vector<const char*> argv{"elutra-cli"};
    for (const auto& arg : args) argv.push_back(arg.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (...) {
        std::cout.rdbuf(original);
        throw;
    }
    std::cout.rdbuf(original);
    return captured.str();
}

TEST(FidCommands, ResultsAndDeleteSamples) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "FID_output.json";
    io::write_file_atomically(file, R"({"Samples":{"run1":{"Metadata":{},"Raw Data":{}},"blank":{"Metadata":{},"Raw Data":{}}}})");
    EXPECT_EQ(run({"fid-results", file.string()}), "2 samples, 0 with results.\n");
    EXPECT_EQ(run({"fid-results", file.string(), "--list-samples"}), "run1\nblank\n");
    // A pattern matching nothing is reported on its own line and does not stop the other patterns.
    EXPECT_EQ(run({"fid-delete-samples", file.string(), "run", "zzz"}),
              "Deleted sample: run1  (matched 'run')\nCould not delete any samples matching 'zzz'\n");
    EXPECT_EQ(run({"fid-results", file.string(), "--list-samples"}), "blank\n");
    EXPECT_THROW(run({"fid-results", (dir.path().toStdString() + "/none.json")}), FileNotFound);
    // Giving no pattern at all is a parse error, not an empty deletion.
    EXPECT_THROW(run({"fid-delete-samples", file.string()}), CLI::ParseError);
}

TEST(FidCommands, IntegrationOptionsAreChecked) {
    EXPECT_THROW(run({"fid-integration", "/nowhere", "--selection", "closest"}), CLI::ParseError);
    EXPECT_THROW(run({"fid-integration", "/nowhere", "--fit-mode", "triple"}), CLI::ParseError);
    EXPECT_THROW(run({"fid-integration", "/nowhere", "--smoothing-window", "0"}), CLI::ParseError);
    // Valid options reach the run, which fails on the missing folder.
    EXPECT_THROW(run({"fid-integration", "/nowhere/at/all", "--fit-mode", "both", "--min-amplitude", "2"}), FileNotFound);
}

}  // namespace
}  // namespace elutra::fid
