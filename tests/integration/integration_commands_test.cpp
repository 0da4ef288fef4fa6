/*
 * Checks that the integration command, when no display can be reached, stops with a readable Error
 * and writes no output. ScopedEnvironment sets or unsets the display variables for the test's
 * duration and restores their earlier values when it is destroyed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "integration/integration_commands.hpp"
#include "io/error.hpp"
#include "temp_folder.hpp"

namespace elutra::integration {
namespace {
namespace fs = std::filesystem;

// Sets environment variables (nothing: unset) for the life of the object, then restores them.
class ScopedEnvironment {
public:
    // Each variable's current value (nullopt if unset) is saved before it is overwritten; a
    // nullopt in values unsets the variable.
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            // getenv's pointer may be invalidated by the next setenv, so its value is copied into
            // a string first.
            _saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            set(name, value);
        }
    }
    // Not copyable, so the saved values are restored exactly once.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : _saved) {
            set(name, value);
        }
    }

private:
    // setenv's final 1 overwrites an existing value.
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::map<std::string, std::optional<std::string>> _saved;
};

TEST(IntegrationCommand, WithoutADisplayItStopsBeforeAnyWork) {
    testing::TempFolder folder;
    folder.write("S1.csv", "RT (min),Signal\n1,2\n2,3\n");
    // xcb with neither DISPLAY nor WAYLAND_DISPLAY set leaves no display, so the command must
    // refuse before starting.
    const ScopedEnvironment no_display({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", std::nullopt},
                                        {"WAYLAND_DISPLAY", std::nullopt}});
    CLI::App app;
    add_integration_commands(app);
    try {
        app.parse("hplc-integration " + folder.path().string() + " --single-channel --compounds A", false);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The integration opens interactive windows and needs a display, but QT_QPA_PLATFORM is xcb and "
                  "DISPLAY is not set. Run it in a desktop session, or under a virtual display (for example "
                  "xvfb-run).");
    }
    // No output folder proves the check came before any work.
    EXPECT_FALSE(fs::exists(folder / "Output_Elutra"));
}

}  // namespace
}  // namespace elutra::integration
