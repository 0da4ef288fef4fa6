#pragma once
// The window commands live in a second program beside elutra-cli, so that the console commands
// start without loading the GUI libraries.

namespace elutra::app {

// The window tool's file name, in the folder of elutra-cli.
inline constexpr const char* window_tool_name = "elutra-cli-windows";

// Replaces this process with the window tool, passing argv on unchanged. Returns only when the
// tool cannot be started, after saying why; the result is then the exit code.
int hand_over_to_window_tool(char** argv);

}  // namespace elutra::app
