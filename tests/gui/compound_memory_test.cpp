/*
 * Tests the compound-list memory kept in .elutra_gui_memory.json under HOME. Each test points HOME
 * at its own folder, seeds or reads the file through the io helpers, and then calls the remember,
 * list, delete and load functions. The cases cover trimming and dropping blank names, moving a
 * remembered list to the front, a cap of twenty lists, tolerance of malformed content, escaping of
 * non-ASCII names, and a WriteError when HOME does not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "gui/compound_memory.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::gui {
namespace {
namespace fs = std::filesystem;

class CompoundMemory : public ::testing::Test {
protected:
    void SetUp() override {
        // Naming the folder after the process id keeps separate test processes from writing the
        // same memory file.
        home = fs::temp_directory_path() / ("elutra_home_" + std::to_string(::getpid()));
        fs::create_directories(home);
        // An unset HOME is saved as the empty string, so TearDown then sets HOME to empty rather
        // than unsetting it.
        old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("HOME", old_home.c_str(), 1);
        fs::remove_all(home);
    }
    void write_memory(const std::string& text) const { io::write_file_atomically(home / ".elutra_gui_memory.json", text); }
    std::string memory_text() const { return io::read_text_file(home / ".elutra_gui_memory.json"); }

    fs::path home;
    std::string old_home;
};

TEST_F(CompoundMemory, RememberedListGoesFirstWithoutRepeats) {
    EXPECT_EQ(memory_path(), home / ".elutra_gui_memory.json");
    write_memory(R"({"compound_histories": [["C"], ["A", "B"]]})");
    // After trimming and dropping the blank, the list is ["A","B"], which matches a stored list,
    // so it moves to the front instead of being added a second time.
    remember_compound_history({" A ", "", "B"});
    EXPECT_EQ(list_compound_histories(), (std::vector<CompoundList>{{"A", "B"}, {"C"}}));
    remember_compound_history({"B", "A"});  // another order is another list
    EXPECT_EQ(list_compound_histories().size(), 3u);
    // The file is rewritten with two-space indentation, newest list first.
    EXPECT_EQ(memory_text(),
              "{\n  \"compound_histories\": [\n    [\n      \"B\",\n      \"A\"\n    ],\n    [\n      \"A\",\n"
              "      \"B\"\n    ],\n    [\n      \"C\"\n    ]\n  ]\n}");
}

TEST_F(CompoundMemory, KeepsAtMostTwentyLists) {
    for (int i = 0; i < 21; ++i) {
        remember_compound_history({"compound " + std::to_string(i)});
    }
    const auto histories = list_compound_histories();
    ASSERT_EQ(histories.size(), 20u);
    // Twenty-one lists go in and the oldest, compound 0, is pushed out, leaving compound 20 first
    // and compound 1 last.
    EXPECT_EQ(histories.front(), CompoundList{"compound 20"});
    EXPECT_EQ(histories.back(), CompoundList{"compound 1"});
}

TEST_F(CompoundMemory, BlankListsLeaveTheFileUntouched) {
    // A list with only blank names returns before any write, so no file is created and unknown
    // keys such as "other" survive.
    remember_compound_history({"  ", ""});
    EXPECT_FALSE(fs::exists(memory_path()));
    write_memory("{\"compound_histories\": [], \"other\": 1}");
    remember_compound_history({" "});
    EXPECT_EQ(memory_text(), "{\"compound_histories\": [], \"other\": 1}");
}

TEST_F(CompoundMemory, BadContentReadsAsEmptyAndIsReplacedOnWrite) {
    for (const char* content : {"plain text", "[1, 2]", R"({"compound_histories": {"a": 1}})"}) {
        write_memory(content);
        EXPECT_TRUE(list_compound_histories().empty()) << content;
    }
    write_memory(R"({"compound_histories": [[], "x", ["A"], ["A"], [3, "B"]], "old": true})");
    // The empty list and the "x" are dropped, and the 3 is dropped from [3, "B"]. Both ["A"] lists
    // survive the read.
    EXPECT_EQ(list_compound_histories(), (std::vector<CompoundList>{{"A"}, {"A"}, {"B"}}));
    remember_compound_history({"Z"});
    // The write keeps a single ["A"] and drops keys the memory does not use, such as "old".
    EXPECT_EQ(load_settings_memory().compound_histories, (std::vector<CompoundList>{{"Z"}, {"A"}, {"B"}}));
    EXPECT_EQ(memory_text().find("old"), std::string::npos);
}

TEST_F(CompoundMemory, DeleteWritesEvenWhenNothingMatches) {
    // A delete with no file and no match still writes, so the file then exists with no lists.
    delete_compound_history({"A"});
    EXPECT_TRUE(fs::exists(memory_path()));
    EXPECT_TRUE(list_compound_histories().empty());
    remember_compound_history({"A", "B"});
    remember_compound_history({"C"});
    // Names are trimmed before matching, so " A" and "B " remove the stored ["A","B"].
    delete_compound_history({" A", "B "});
    EXPECT_EQ(list_compound_histories(), (std::vector<CompoundList>{{"C"}}));
}

TEST_F(CompoundMemory, NonAsciiNamesAreEscaped) {
    remember_compound_history({"\xCE\xB1-GDGT"});
    EXPECT_NE(memory_text().find("\\u03B1-GDGT"), std::string::npos);
    EXPECT_EQ(list_compound_histories().front().front(), "\xCE\xB1-GDGT");
}

TEST_F(CompoundMemory, UnwritableHomeIsAWriteError) {
    ::setenv("HOME", (home / "missing").c_str(), 1);
    // The write goes into a HOME folder that does not exist and must throw WriteError.
    EXPECT_THROW(remember_compound_history({"A"}), WriteError);
}

}  // namespace
}  // namespace elutra::gui
