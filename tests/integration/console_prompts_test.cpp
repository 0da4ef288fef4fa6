/*
 * These tests cover the console side of the integration layer by feeding typed answers through
 * string streams and comparing the exact printed text. smoothing_check asks for a new window and
 * factor until the window exceeds the factor, and it lets EndOfInput escape when the answers run
 * out. hand_window_params returns a WindowInfo whose windows refer to the set's own entries, to a
 * caller's vector, or to newly typed entries. folder_handling strips quotes, checks the folder,
 * lists its sample files, creates the output layout and chooses the compound set: the caller's
 * set, an editor's result or the presets.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "integration/console_texts.hpp"
#include "integration/folder_handling.hpp"
#include "integration/smoothing_check.hpp"
#include "integration/window_params.hpp"
#include "io/error.hpp"
#include "temp_folder.hpp"

namespace elutra::integration {
namespace {
namespace fs = std::filesystem;
using testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

// Printed, with a leading blank line, every time the pair fails the check, just before the window
// prompt.
const std::string kSmoothingError =
    "\nError: The smoothing window must be at least 1 higher than the smoothing factor.\n";
const std::string kAskWindow = "Enter revised value for smoothing_window: ";
const std::string kAskFactor = "Enter revised value for smoothing_factor: ";

// Builds the summary printed once the pair passes; validated(9, 3) ends in "Smoothing Window:
// 9\nSmoothing Factor: 3\n".
std::string validated(int window, int factor) {
    return "\nValidated Inputs:\nSmoothing Window: " + std::to_string(window) +
           "\nSmoothing Factor: " + std::to_string(factor) + "\n";
}

// Each case holds the starting pair, the typed lines, the full expected transcript and the final
// pair. In case two, 3,3 fails and "x" is rejected, so the window is asked for again. The answers
// 11 and 5 then pass because 11 >= 5 + 1. Case four shows that -2 is accepted as a factor.
TEST(SmoothingCheck, AsksUntilTheWindowIsLargerThanTheFactor) {
    struct Case {
        int window;
        int factor;
        std::string answers;
        std::string output;
        int final_window;
        int final_factor;
    };
    // A pair that already passes prints only the summary and reads nothing, so the empty answer
    // string never reaches end of input.
    const Case cases[] = {
        {9, 3, "", validated(9, 3), 9, 3},
        {3, 3, "x\n11\n5\n",
         kSmoothingError + kAskWindow + "Invalid input for smoothing_window. Please enter a valid integer.\n" +
             kSmoothingError + kAskWindow + kAskFactor + validated(11, 5),
         11, 5},
        // A bad factor keeps the new window, which already suffices here.
        {3, 3, " +7 \n3.5\n",
         kSmoothingError + kAskWindow + kAskFactor +
             "Invalid input for smoothing_factor. Please enter a valid integer.\n" + validated(7, 3),
         7, 3},
        {5, 5, "4\n6\n9\n-2\n",
         kSmoothingError + kAskWindow + kAskFactor +
             "The smoothing window must still be at least 1 higher than the smoothing factor. Please try again.\n" +
             kSmoothingError + kAskWindow + kAskFactor + validated(9, -2),
         9, -2},
        // Too large for an integer setting: asked again, not wrapped around.
        {1, 2, "99999999999999999999\n4\n2\n",
         kSmoothingError + kAskWindow + "Invalid input for smoothing_window. Please enter a valid integer.\n" +
             kSmoothingError + kAskWindow + kAskFactor + validated(4, 2),
         4, 2},
    };
    // The answers are streamed into each failure message so a failed check names its case.
    for (const auto& c : cases) {
        std::istringstream in(c.answers);
        std::ostringstream out;
        const SmoothingSettings result = smoothing_check(c.window, c.factor, in, out);
        EXPECT_EQ(out.str(), c.output) << "answers " << c.answers;
        EXPECT_EQ(result.sw, c.final_window) << "answers " << c.answers;
        EXPECT_EQ(result.sf, c.final_factor) << "answers " << c.answers;
    }
}

// Each input runs dry at a different point. "" ends at the first window prompt, "12\n" ends at the
// factor prompt, and "x\n" ends when the window is asked for again after the invalid-input
// message. In every case the exception reaches the caller instead of a partial pair.
TEST(SmoothingCheck, EndOfInputReachesTheCaller) {
    for (const std::string answers : {"", "12\n", "x\n"}) {
        std::istringstream in(answers);
        std::ostringstream out;
        EXPECT_THROW(smoothing_check(3, 3, in, out), EndOfInput) << "answers " << answers;
    }
}

// Passing true makes each window a reference to the set's own entry, so address equality is
// checked rather than value equality. get_gdgt("1,3") gives three groups here.
TEST(WindowParams, DefaultWindowsAreTheSetsOwnEntries) {
    model::GdgtMetaSet set = model::get_gdgt("1,3");
    const WindowInfo info = hand_window_params(true, set.window, set);
    ASSERT_EQ(info.size(), 3u);
    for (std::size_t group = 0; group < set.size(); ++group) {
        EXPECT_EQ(&info.window(group), &set.window[group]);
    }
    // A write through the WindowInfo lands in set.window, which is how picked windows reach the
    // set.
    info.window(1) = {io::Number(2.5), io::Number(30.0)};  // the driver's write-back
    EXPECT_EQ(set.window[1].start.value, 2.5);
    // The trace ids follow group order and keep repeats, so a trace shared by two groups is listed
    // once per group.
    EXPECT_EQ(&info.GDGT_dict(), &set.GDGT_dict);
    // 1300, 1298 and 1296 belong to both isoGDGTs and OH-GDGTs and occur twice.
    EXPECT_EQ(info.trace_ids(), (std::vector<std::string>{"744", "1302", "1300", "1298", "1296", "1292", "1300",
                                                          "1298", "1296"}));
}

// With a reference-wrapped vector, the windows point into the caller's vector. get_gdgt("1") has
// two groups, so two custom windows fit and one window raises ValueError with the exact message.
TEST(WindowParams, CustomWindowsMustMatchTheGroups) {
    model::GdgtMetaSet set = model::get_gdgt("1");
    std::vector<model::TimeWindow> custom = {{io::Number(1.0), io::Number(2.0)}, {io::Number(3.0), io::Number(4.0)}};
    const WindowInfo info = hand_window_params(std::ref(custom), set.window, set);
    EXPECT_EQ(&info.window(0), &custom[0]);
    EXPECT_EQ(&info.window(1), &custom[1]);

    std::vector<model::TimeWindow> too_few = {{io::Number(1.0), io::Number(2.0)}};
    try {
        hand_window_params(std::ref(too_few), set.window, set);
        FAIL() << "expected a ValueError";
    } catch (const ValueError& error) {
        EXPECT_STREQ(error.what(),
                     "The number of custom windows provided does not match the number of GDGT groups selected.");
    }
}

// Passing false makes the function prompt. It prints a fixed header and then, for each group, the
// 1-based default entry followed by its prompt, so listings and prompts interleave. The group
// names appear as a quoted list. The spaces around " 1.5 , 2e1 " are accepted, and so is the
// exponent.
TEST(WindowParams, AskedWindowsPrintGroupsAndReadTwoNumbers) {
    model::GdgtMetaSet set = model::get_gdgt("1");
    set.window[1] = {io::Number::integral(0), io::Number(35.5)};
    std::istringstream in("12,14\n 1.5 , 2e1 \n");
    std::ostringstream out;
    const WindowInfo info = hand_window_params(false, set.window, set, in, out);
    const std::string ask = " as two numbers separated by a comma (e.g., 10.5,12.0): ";
    EXPECT_EQ(out.str(),
              "\nYou have chosen to provide custom time windows for each GDGT group.\n"
              "Please provide the time windows (in minutes) for each GDGT group.\n"
              "The number of windows should match the number of GDGT groups selected.\n"
              "For reference, the default windows are:\n"
              "1. ['Reference']: [10, 30]\n"
              "Enter new window for ['Reference']" + ask +
              "2. ['isoGDGTs']: [0, 35.5]\n"
              "Enter new window for ['isoGDGTs']" + ask);
    // Typed numbers are stored as reals, so 12 prints as 12.0 and 2e1 as 20.0, while the integral
    // defaults print as "[10, 30]".
    EXPECT_EQ(model::window_text(info.window(0)), "[12.0, 14.0]");
    EXPECT_EQ(model::window_text(info.window(1)), "[1.5, 20.0]");
    // Typed windows are new entries: the set keeps its defaults.
    EXPECT_NE(&info.window(0), &set.window[0]);
    EXPECT_EQ(model::window_text(set.window[0]), "[10, 30]");
}

// One number, three numbers, non-numbers, a missing second value, nan and a blank line are all
// rejected. For each one, the single group of get_gdgt("") keeps a reference to its default entry
// and the output ends with the message.
TEST(WindowParams, UnreadableAnswersKeepTheDefaultEntry) {
    for (const std::string answer : {"12", "12,14,16", "a,b", "12,", "nan,14", ""}) {
        model::GdgtMetaSet set = model::get_gdgt("");
        std::istringstream in(answer + "\n");
        std::ostringstream out;
        const WindowInfo info = hand_window_params(false, set.window, set, in, out);
        EXPECT_EQ(&info.window(0), &set.window[0]) << "answer " << answer;
        EXPECT_TRUE(out.str().ends_with("Invalid input. Please enter two numbers separated by a comma.\n"))
            << "answer " << answer;
    }
    // get_gdgt("2") has two groups but only one line is given, so the second prompt hits end of
    // input and throws.
    model::GdgtMetaSet set = model::get_gdgt("2");
    std::istringstream in("1,2\n");
    std::ostringstream out;
    EXPECT_THROW(hand_window_params(false, set.window, set, in, out), EndOfInput);
}

// A name holding only an apostrophe is wrapped in double quotes. A name holding both quote kinds
// is wrapped in single quotes with \' escaped. A backslash is doubled.
TEST(WindowParams, ListTextQuotesLikeAnInterpreter) {
    EXPECT_EQ(list_text(std::vector<std::string>{"GDGT-4'"}), "[\"GDGT-4'\"]");
    EXPECT_EQ(list_text(std::vector<std::string>{"a\"b'", "c\\d"}), "['a\"b\\'', 'c\\\\d']");
}

// The introduction text is pinned by its opening, key phrases and its last step followed by a
// blank line; the loop rejects words a desktop user cannot act on.
TEST(ConsoleTexts, IntroductionSpeaksToADesktopUserAndEndsWithAnEmptyLine) {
    std::ostringstream out;
    display_introduction_message(out);
    const std::string text = out.str();
    EXPECT_TRUE(text.starts_with("Welcome to Elutra. Pick the peaks of interest in the first sample")) << text;
    EXPECT_THAT(text, HasSubstr("saved in the folder Output_Elutra inside your data folder"));
    EXPECT_THAT(text, HasSubstr("closing the analysis window"));
    EXPECT_NE(text.find("time alignment. \n4. 'Enter' once peak selection is satisfied.\n\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("satisfied.\n\n"));
    // Nothing a desktop user cannot act on: no notebook kernels, no script calls, no export tool names.
    for (const char* gone : {"kernel", "assign_indices", "openchrom", "resutls"}) {
        EXPECT_THAT(text, Not(HasSubstr(gone))) << gone;
    }
}

// The folder name has a space in it. sub.csv is a directory, S3.CSV has an upper-case extension
// and notes.txt is not a sample. Each file gets a one-line header.
class FolderHandling : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path folder = temp.path() / "run 1";

    void SetUp() override {
        fs::create_directories(folder / "sub.csv");
        for (const char* name : {"S10.csv", "S2.csv", "blank.csv", "S3.CSV", "notes.txt"}) {
            std::ofstream(folder / name) << "RT (min),744\n";
        }
    }
};

// The path arrives wrapped in single quotes. The expected list puts blank.csv before the S files
// and S2 before S10, so the order is not a plain byte comparison. The directory and the .txt file
// are excluded.
TEST_F(FolderHandling, ListsSamplesLaysOutOutputAndStripsQuotes) {
    model::GdgtMetaSet set = model::get_gdgt("1");
    const FolderInfo info = folder_handling("'" + folder.string() + "'", &set);
    EXPECT_EQ(info.folder_path, folder.string());
    // An upper-case extension is a sample file too: the layout detection counts it as one.
    EXPECT_EQ(info.csv_files, (std::vector<std::string>{"blank.csv", "S2.csv", "S3.CSV", "S10.csv"}));
    EXPECT_EQ(info.output_folder, folder / "Output_Elutra");
    EXPECT_EQ(info.figures_folder, folder / "Output_Elutra" / "Figures_Elutra");
    EXPECT_EQ(info.results_file_path, folder / "Output_Elutra" / "results_peak_area.csv");
    EXPECT_EQ(info.sample_path, folder / "Output_Elutra" / "Individual Samples");
    // Only the figures folder is created on disk; the individual-samples path is just computed.
    EXPECT_TRUE(fs::is_directory(info.figures_folder));
    EXPECT_FALSE(fs::exists(info.sample_path));
    // The caller's set itself, not a copy.
    EXPECT_EQ(&info.gdgt_meta_set(), &set);
    EXPECT_EQ(&info.default_windows(), &set.window);
    EXPECT_EQ(&info.names(), &set.names);

    // A second run over the same folder finds its output folders already there.
    EXPECT_NO_THROW(folder_handling("\"" + folder.string() + "\"", &set));
}

// One matching pair of outer quotes is removed, and the nested case shows that a second matching
// pair inside is removed too. An apostrophe inside the path stays. Unmatched outer quotes leave
// the text unchanged, and the empty string stays empty.
TEST(WithoutQuotes, RemovesOnlyTheQuotesAroundThePath) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"'/data/run 1'", "/data/run 1"},
        {"\"/data/run 1\"", "/data/run 1"},
        {"/data/Jo's runs", "/data/Jo's runs"},
        {"'/data/Jo's runs'", "/data/Jo's runs"},
        {"\"'/data/x'\"", "/data/x"},
        {"'/data/x\"", "'/data/x\""},  // unmatched: nothing to strip
        {"", ""},
    };
    for (const auto& [typed, used] : cases) {
        EXPECT_EQ(without_quotes(typed), used) << typed;
    }
}

// A path that merely contains an apostrophe, without enclosing quotes, is used unchanged.
TEST_F(FolderHandling, AFolderWithAnApostropheIsUsedAsItIs) {
    const fs::path apostrophe = temp.path() / "Jo's runs";
    fs::create_directories(apostrophe);
    std::ofstream(apostrophe / "S1.csv") << "RT (min),744\n";
    model::GdgtMetaSet set = model::get_gdgt("1");
    const FolderInfo info = folder_handling(apostrophe.string(), &set);
    EXPECT_EQ(info.folder_path, apostrophe.string());
    EXPECT_EQ(info.csv_files, std::vector<std::string>{"S1.csv"});
}

// Without a path, one prompt is printed and one line is read; the four sample files are the three
// .csv files plus S3.CSV.
TEST_F(FolderHandling, AsksForTheFolderWhenNoneIsGiven) {
    std::istringstream in(folder.string() + "\n");
    std::ostringstream out;
    const FolderInfo info = folder_handling(std::nullopt, nullptr, false, {}, in, out);
    EXPECT_EQ(out.str(), "Input folder location of converted .csv UHLPC files: ");
    EXPECT_EQ(info.csv_files.size(), 4u);

    // An empty stream makes the read fail, and EndOfInput reaches the caller.
    std::istringstream closed;
    EXPECT_THROW(folder_handling(std::nullopt, nullptr, false, {}, closed, out), EndOfInput);
}

// With no set given and editing on, the editor is called once with all four presets and its result
// becomes the set. With editing off, the editor is skipped and the presets are used.
TEST_F(FolderHandling, ChoosesTheCompoundSetWithoutOne) {
    int editor_calls = 0;
    const GdgtMetaEditor editor = [&](const model::GdgtMetaSet& initial) {
        ++editor_calls;
        EXPECT_EQ(initial.size(), 4u);  // all presets
        return model::get_gdgt("2");
    };
    const FolderInfo edited = folder_handling(folder.string(), nullptr, true, editor);
    EXPECT_EQ(editor_calls, 1);
    EXPECT_EQ(edited.gdgt_meta_set().size(), 2u);
    EXPECT_EQ(edited.gdgt_meta_set().group_name(1), "brGDGTs");
    EXPECT_EQ(&edited.default_windows(), &edited.gdgt_meta_set().window);

    const FolderInfo presets = folder_handling(folder.string(), nullptr, false, editor);
    EXPECT_EQ(editor_calls, 1);
    EXPECT_EQ(presets.gdgt_meta_set().size(), 4u);

    // Moving the information keeps the set where the windows point.
    FolderInfo moved = folder_handling(folder.string(), nullptr, false);
    const model::GdgtMetaSet* before = &moved.gdgt_meta_set();
    const FolderInfo after = std::move(moved);
    EXPECT_EQ(&after.gdgt_meta_set(), before);
}

// Both a missing path and a path naming a file raise FileNotFound, and the missing folder is not
// created.
TEST_F(FolderHandling, MissingFolderFailsBeforeAnythingIsCreated) {
    const fs::path missing = temp.path() / "missing";
    EXPECT_THROW(folder_handling(missing.string(), nullptr, false), FileNotFound);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_THROW(folder_handling((folder / "S2.csv").string(), nullptr, false), FileNotFound);
}

// An exception thrown by the editor leaves folder_handling unchanged in type.
TEST_F(FolderHandling, EditorErrorsPassThrough) {
    const GdgtMetaEditor failing = [](const model::GdgtMetaSet&) -> model::GdgtMetaSet {
        throw ParseError("bad metadata");
    };
    EXPECT_THROW(folder_handling(folder.string(), nullptr, true, failing), ParseError);
}

}  // namespace
}  // namespace elutra::integration
