/*
 * Checks that loading peak labels from a missing file gives the built-in defaults and does not
 * create the file. It also checks that saving writes four-space-indented JSON that loads back
 * equal, and that a truncated file raises ParseError.
 */
#include "fid/peak_label_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "io/error.hpp"
#include "io/text_file.hpp"
#include "temp_folder.hpp"

namespace elutra::fid {
namespace {

namespace fs = std::filesystem;

TEST(FidPeakLabels, DefaultsWhenMissingAndRoundTrip) {
    const elutra::testing::TempFolder dir;
    const fs::path path = dir / "peak_labels.json";
    const PeakLabelData defaults = load_peak_labels(path);
    ASSERT_TRUE(defaults.peak_labels);
    EXPECT_EQ(defaults.peak_labels->size(), 18u);
    EXPECT_EQ((*defaults.peak_labels)[4], "C20Z2");
    EXPECT_EQ((*defaults.peak_labels)[5], "C20");
    // The first x limit carries an integer flag, and because of it the saved file below shows 3
    // and 17 rather than 3.0 and 17.0.
    EXPECT_EQ(defaults.x_limits->at(0).integer, true);
    EXPECT_FALSE(fs::exists(path)) << "loading never creates the file";

    save_peak_labels(defaults, path);
    EXPECT_EQ(io::read_text_file(path),
              "{\n    \"Peak Labels\": [\n        \"C16\",\n        \"C17\",\n        \"C18\",\n        \"C19\",\n"
              "        \"C20Z2\",\n        \"C20\",\n        \"C21\",\n        \"C22\",\n        \"C23\",\n"
              "        \"C24\",\n        \"C25\",\n        \"C26\",\n        \"C27\",\n        \"C28\",\n"
              "        \"C29\",\n        \"C30\",\n        \"C31\",\n        \"C32\"\n    ],\n"
              "    \"x limits\": [\n        3,\n        17\n    ]\n}");
    EXPECT_EQ(load_peak_labels(path), defaults);

    // The document is cut off inside its array, so the load must throw instead of falling back to
    // the defaults.
    io::write_file_atomically(path, "{\"Peak Labels\": [");
    EXPECT_THROW((void)load_peak_labels(path), ParseError);
}

}  // namespace
}  // namespace elutra::fid
