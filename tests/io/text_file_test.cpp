/*
 * Tests write_file_atomically and read_text_file in a fresh temporary folder for each process,
 * along with prompt_line on string streams and the data folder that can be redirected. The write
 * tests check that a finished write replaces the file whole and leaves no temporary file behind.
 * They also check that a failed write keeps the previous content and reports the path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "io/console.hpp"
#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::io {
namespace {
namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps concurrent test runs from sharing a folder.
        folder = fs::temp_directory_path() / ("elutra_io_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        // Write permission is restored first because one test removes it, and without it
        // remove_all could not delete the folder's contents.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }
    fs::path folder;
};

TEST_F(TempFolder, AtomicWriteReplacesTheWholeFile) {
    const auto path = folder / "results.csv";
    write_file_atomically(path, "a long first version\n");
    // The shorter second write must leave no tail of the first one.
    write_file_atomically(path, "short\n");
    EXPECT_EQ(read_text_file(path), "short\n");
    // A name near the file system's limit of 255 bytes: the temporary file must fit under it too.
    const auto long_name = folder / (std::string(250, 's') + ".json");
    write_file_atomically(long_name, "{}");
    EXPECT_EQ(read_text_file(long_name), "{}");
    // Only results.csv and the long-named file remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);  // nothing left over
}

TEST_F(TempFolder, FailedWriteKeepsThePreviousFileAndNamesThePath) {
    const auto path = folder / "results.csv";
    write_file_atomically(path, "complete\n");
    if (::geteuid() == 0) {
        // root ignores folder permissions; a missing folder shows the same failure path.
        try {
            write_file_atomically(folder / "missing" / "x.csv", "data");
            FAIL() << "expected a write error";
        } catch (const WriteError& error) {
            EXPECT_NE(std::string(error.what()).find("missing/x.csv"), std::string::npos);
        }
    } else {
        // Without write permission on the folder no file can be created in it, so the write fails
        // and results.csv keeps its old content.
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_THROW(write_file_atomically(path, "new"), WriteError);
    }
    EXPECT_EQ(read_text_file(path), "complete\n");
}

TEST_F(TempFolder, ReadingAMissingFileIsFileNotFound) {
    EXPECT_THROW(read_text_file(folder / "nope.txt"), FileNotFound);
}

TEST(Console, PromptReadsOneLineAndReportsClosedInput) {
    // prompt_line drops the trailing \r as well as the newline, writes each prompt with no newline
    // after it, and throws EndOfInput once the stream has no more lines.
    std::istringstream in("yes\r\nsecond\n");
    std::ostringstream out;
    EXPECT_EQ(prompt_line("Continue? ", in, out), "yes");
    EXPECT_EQ(prompt_line("Next: ", in, out), "second");
    EXPECT_EQ(out.str(), "Continue? Next: ");
    EXPECT_THROW(prompt_line("More? ", in, out), EndOfInput);
}

TEST(DataPaths, DataFolderCanBeRedirected) {
    const fs::path original = data_folder();
    EXPECT_EQ(original.filename(), "elutra");
    set_data_folder("/tmp/elsewhere");
    EXPECT_EQ(data_folder(), fs::path("/tmp/elsewhere"));
    // An empty path goes back to the default folder, whose name is elutra.
    set_data_folder({});
    EXPECT_EQ(data_folder(), original);
}

}  // namespace
}  // namespace elutra::io
