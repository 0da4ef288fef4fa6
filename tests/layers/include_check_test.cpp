/*
 * Tests the include check on small source trees built in a temporary folder. The fixture writes
 * files with one breach of each kind and several accepted includes, then reads the fixture table.
 * The tests compare the full breach list, how allowances are used, a tree with every breach
 * removed, the Qt Widgets rule, and the rejection of a malformed table line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "include_check.hpp"
#include "temp_folder.hpp"

namespace elutra::layers {
namespace {

// A small tree over four layers, window nested in core, with one breach of each kind.
constexpr auto fixture_table = R"(layer io:
layer numeric: io
layer core: numeric io
layer core/window: core numeric io
allow src/numeric/allowed.cpp core/engine.hpp
allow src/numeric/allowed.cpp core/gone.hpp
)";

class IncludeCheck : public ::testing::Test {
protected:
    // Each test gets a fresh tree from the constructor, and tests that rewrite a file replace the
    // fixture's version.
    IncludeCheck() {
        tree.write("src/io/text.hpp", "#pragma once\n");
        tree.write("src/numeric/maths.cpp",
                   "#include \"numeric/maths.hpp\"\n"
                   "#include \"io/text.hpp\"\n"
                   "  #  include \"core/engine.hpp\"\n"  // upward
                   "// #include \"core/engine.hpp\"\n"   // commented out: not an include
                   "#include <vector>\n");
        tree.write("src/numeric/maths.hpp", "#pragma once\n");
        tree.write("src/numeric/allowed.cpp", "#include \"core/engine.hpp\"\n#include \"core/other.hpp\"\n");
        // core may not see core/window even though that folder lies inside core's. Nesting gives a
        // layer no rights over the layer nested in it.
        tree.write("src/core/engine.hpp", "#pragma once\n#include \"core/window/view.hpp\"\n");  // into the window
        // view.hpp and ../engine.hpp resolve beside the file to core/window and core, and both are
        // allowed. helpers.hpp has no file beside it and names no layer, so it is a breach with an
        // empty to_layer.
        tree.write("src/core/window/view.cpp",
                   "#include \"view.hpp\"\n"               // beside the file
                   "#include \"../engine.hpp\"\n"          // relative, down to its core: fine
                   "#include \"core/engine.hpp\"\n"
                   "#include \"helpers.hpp\"\n");          // names no layer and no file beside it
        tree.write("src/core/window/view.hpp", "#pragma once\n");
        tree.write("src/io/reader.cpp", "#include \"../numeric/maths.hpp\"\n");  // relative, upward
        tree.write("src/stray/tool.cpp", "#include \"io/text.hpp\"\n");           // a folder in no layer
        std::istringstream text(fixture_table);
        table = read_layer_table(text);
    }

    testing::TempFolder tree;
    LayerTable table;
};

TEST_F(IncludeCheck, NamesEachBreachWithFileLineAndLayers) {
    const auto result = check_includes(tree.path(), table);
    const std::vector<Breach> expected{
        {"src/core/engine.hpp", 2, "core", "core/window", "core/window/view.hpp"},
        {"src/core/window/view.cpp", 4, "core/window", "", "helpers.hpp"},
        {"src/io/reader.cpp", 1, "io", "numeric", "../numeric/maths.hpp"},
        {"src/numeric/allowed.cpp", 2, "numeric", "core", "core/other.hpp"},
        {"src/numeric/maths.cpp", 3, "numeric", "core", "core/engine.hpp"},
        {"src/stray/tool.cpp", 1, "", "io", "io/text.hpp"},
    };
    EXPECT_EQ(result.breaches, expected);
    EXPECT_EQ(describe(result.breaches.back()), "src/stray/tool.cpp:1: (no layer) -> io (\"io/text.hpp\")");
    EXPECT_EQ(describe(result.breaches.front()),
              "src/core/engine.hpp:2: core -> core/window (\"core/window/view.hpp\")");
}

TEST_F(IncludeCheck, AnAllowanceCoversOnlyItsOwnIncludeAndAStaleOneIsReported) {
    const auto result = check_includes(tree.path(), table);
    const auto in_allowed_file = std::count_if(result.breaches.begin(), result.breaches.end(),
                                               [](const Breach& b) { return b.file == "src/numeric/allowed.cpp"; });
    EXPECT_EQ(in_allowed_file, 1);  // core/other.hpp still counts, core/engine.hpp is allowed
    // No file includes core/gone.hpp, so its allowance is the only one unused.
    EXPECT_EQ(result.unused_allowances, (std::vector<Allowance>{{"src/numeric/allowed.cpp", "core/gone.hpp"}}));
}

TEST_F(IncludeCheck, ACleanTreePasses) {
    // Each rewrite removes one breach. allowed.cpp now includes both allowed headers, so neither
    // allowance is unused.
    tree.write("src/io/reader.cpp", "#include \"io/text.hpp\"\n");
    tree.write("src/core/engine.hpp", "#pragma once\n#include \"numeric/maths.hpp\"\n");
    tree.write("src/core/window/view.cpp", "#include \"core/engine.hpp\"\n#include \"io/text.hpp\"\n");
    tree.write("src/numeric/maths.cpp", "#include \"io/text.hpp\"\n");
    tree.write("src/numeric/allowed.cpp", "#include \"core/engine.hpp\"\n#include \"core/gone.hpp\"\n");
    std::filesystem::remove_all(tree / "src/stray");
    const auto result = check_includes(tree.path(), table);
    // The streamed describe call is evaluated only when the expectation fails, which is when the
    // list is not empty.
    EXPECT_TRUE(result.breaches.empty()) << describe(result.breaches.front());
    EXPECT_TRUE(result.unused_allowances.empty());
}

// Qt Widgets headers, by name or by their folder, only in the layers the table marks; other Qt
// headers and an allowed include pass.
TEST(WidgetIncludes, OnlyTheWidgetLayersIncludeQtWidgets) {
    testing::TempFolder tree;
    // The fake include folder gives widget_headers two names. QString is not one of them, so it
    // passes like any other angled include.
    tree.write("qt/QtWidgets/QWidget", "");
    tree.write("qt/QtWidgets/qdialog.h", "");
    tree.write("src/core/engine.cpp",
               "#include <QWidget>\n"
               "#include <QString>\n"  // Qt Core
               "#include <QtWidgets/QLabel>\n"
               "  # include <qdialog.h>\n"
               "#include <vector>\n"
               "#include \"core/window/view.hpp\"\n");
    // core/window is marked in the widgets line, so both of its widget includes pass, including
    // the bare QtWidgets module header.
    tree.write("src/core/window/view.hpp", "#pragma once\n#include <QWidget>\n#include <QtWidgets>\n");
    // The allowance matches because an angled breach records the name between the brackets as its
    // include.
    tree.write("src/core/allowed.cpp", "#include <QWidget>\n");
    std::istringstream text(
        "layer core:\nlayer core/window: core\nwidgets core/window\nallow src/core/allowed.cpp QWidget\n");
    const auto result = check_includes(tree.path(), read_layer_table(text), widget_headers(tree / "qt/QtWidgets"));
    const std::string widgets(qt_widgets);
    const std::vector<Breach> expected{
        {"src/core/engine.cpp", 1, "core", widgets, "QWidget"},
        {"src/core/engine.cpp", 3, "core", widgets, "QtWidgets/QLabel"},
        {"src/core/engine.cpp", 4, "core", widgets, "qdialog.h"},
        {"src/core/engine.cpp", 6, "core", "core/window", "core/window/view.hpp"},
    };
    EXPECT_EQ(result.breaches, expected);
    EXPECT_EQ(describe(result.breaches.front()), "src/core/engine.cpp:1: core -> Qt Widgets (<QWidget>)");
    EXPECT_TRUE(result.unused_allowances.empty());
}

TEST(LayerTable, RejectsALineItCannotRead) {
    // The second line has no colon after the layer name, so reading throws instead of skipping the
    // line.
    std::istringstream text("layer io:\nlayer numeric io\n");
    EXPECT_THROW(read_layer_table(text), std::runtime_error);
}

}  // namespace
}  // namespace elutra::layers
