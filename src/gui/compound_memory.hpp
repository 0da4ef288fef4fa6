#pragma once
// The compound lists of past General runs, remembered in ".elutra_gui_memory.json"
// in the user's home folder, most recently used first.
//
// Every write keeps at most 20 lists, no two equal (same names in the same order)
// and none empty, and replaces the whole file.

#include <filesystem>
#include <string>
#include <vector>

namespace elutra::gui {

using CompoundList = std::vector<std::string>;

struct SettingsMemory {
    std::vector<CompoundList> compound_histories;
};

inline constexpr std::size_t kMaxCompoundHistories = 20;

std::filesystem::path memory_path();  // MEMORY_PATH

// A missing, unreadable or malformed file reads as an empty memory. Entries that
// are not non-empty lists of names are left out.
SettingsMemory load_settings_memory(const std::filesystem::path& path = memory_path());
// Throws WriteError naming the path when the file cannot be written.
void save_settings_memory(const SettingsMemory& memory, const std::filesystem::path& path = memory_path());

std::vector<CompoundList> list_compound_histories(const std::filesystem::path& path = memory_path());
// Puts the trimmed, non-blank names first; nothing is written when none is left.
void remember_compound_history(const CompoundList& compounds, const std::filesystem::path& path = memory_path());
// Removes every list equal to the trimmed names; the file is written even when nothing changed.
void delete_compound_history(const CompoundList& compounds, const std::filesystem::path& path = memory_path());

}  // namespace elutra::gui
