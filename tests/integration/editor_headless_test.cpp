#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "integration/gdgt_meta_editor.hpp"
#include "io/data_paths.hpp"
#include "temp_folder.hpp"

namespace elutra::integration {
namespace {

// Removes an environment variable for the test's lifetime.
class UnsetEnvironment {
public:
    explicit UnsetEnvironment(const char* name) : _name(name) {
        if (const char* value = std::getenv(name)) {
            _saved = value;
        }
        ::unsetenv(name);
    }
    UnsetEnvironment(const UnsetEnvironment&) = delete;
    UnsetEnvironment& operator=(const UnsetEnvironment&) = delete;
    ~UnsetEnvironment() {
        if (_saved) {
            ::setenv(_name, _saved->c_str(), 1);
        }
    }

private:
    const char* _name;
    std::optional<std::string> _saved;
};

// This program has no application object: without a display the editor must not try
// to make one (Qt would end the process) and must leave the files alone.
TEST(EditorWithoutDisplay, KeepsTheInitialSetAndTouchesNoFile) {
    const UnsetEnvironment platform("QT_QPA_PLATFORM");
    const UnsetEnvironment display("DISPLAY");
    const UnsetEnvironment wayland("WAYLAND_DISPLAY");
    const testing::TempFolder data;
    io::set_data_folder(data.path());

    model::GdgtMetaSet initial = model::get_gdgt("2");
    initial.window[1].start = 21.5;
    ::testing::internal::CaptureStdout();
    const model::GdgtMetaSet result = edit_gdgt_meta_qt(initial);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Qt bindings not available; using default GDGT metadata without GUI.\n");
    io::set_data_folder({});

    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result.group_name(1), "brGDGTs");
    EXPECT_EQ(result.window[1].start.value, 21.5);
    EXPECT_TRUE(std::filesystem::is_empty(data.path()));
}

}  // namespace
}  // namespace elutra::integration
