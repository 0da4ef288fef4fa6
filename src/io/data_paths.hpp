#pragma once
// Where Elutra's own data files live: <executable dir>/../share/elutra.

#include <filesystem>

namespace elutra::io {

std::filesystem::path data_folder();
// Points data_folder() somewhere else (tests); an empty path restores the default.
void set_data_folder(const std::filesystem::path& folder);

// The user's home folder ($HOME), where per-user settings live.
std::filesystem::path home_folder();

}  // namespace elutra::io
