/*
 * Keeps the README's settings tables equal to settings_tables_markdown(). The test takes the text
 * between the begin and end markers and compares it exactly with the generated markdown, so any
 * hand edit or drift fails.
 */
#include "model/settings_tables.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "io/text_file.hpp"

namespace elutra::model {
namespace {

// The README's settings tables are generated (elutra-cli settings-table); they must not drift.
TEST(SettingsReadme, TheReadmeTablesAreTheGeneratedOnes) {
    // ELUTRA_SOURCE_DIR must be defined at build time as the source root.
    const std::string readme = io::read_text_file(std::filesystem::path(ELUTRA_SOURCE_DIR) / "README.md");
    const std::string begin = "<!-- settings-table:begin -->\n";
    const std::string end = "<!-- settings-table:end -->";
    const auto from = readme.find(begin);
    const auto to = readme.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // The compared span starts after the begin marker and its newline and ends right before the
    // end marker, so whitespace must match too.
    EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), settings_tables_markdown());
}

}  // namespace
}  // namespace elutra::model
