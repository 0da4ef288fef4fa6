#pragma once
// The output layout inside an integration folder, its sample files, and the compound
// set a run uses.

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/gdgt_meta_set.hpp"

namespace elutra::integration {

// Opens the compound metadata editor on an initial set and gives the set to use.
using GdgtMetaEditor = std::function<model::GdgtMetaSet(const model::GdgtMetaSet&)>;

// What folder_handling settled. Move-only: it may own the compound set, and
// gdgt_meta_set() must stay the same object for the driver's window write-back.
class FolderInfo {
public:
    std::string folder_path;             // the input folder after quote removal
    std::vector<std::string> csv_files;  // sample file names, in sample order
    std::filesystem::path output_folder;
    std::filesystem::path sample_path;  // per-sample records; created with the first record
    std::filesystem::path figures_folder;
    std::filesystem::path results_file_path;

    // The caller's set when one was given, else the one chosen here.
    [[nodiscard]] model::GdgtMetaSet& gdgt_meta_set() const { return _given ? *_given : *_owned; }
    // The set's own window and name sequences, not copies.
    [[nodiscard]] std::vector<model::TimeWindow>& default_windows() const { return gdgt_meta_set().window; }
    [[nodiscard]] std::vector<std::vector<std::string>>& names() const { return gdgt_meta_set().names; }

    void use_set(model::GdgtMetaSet& given) { _given = &given; }
    void own_set(model::GdgtMetaSet chosen) { _owned = std::make_unique<model::GdgtMetaSet>(std::move(chosen)); }

private:
    model::GdgtMetaSet* _given = nullptr;
    std::unique_ptr<model::GdgtMetaSet> _owned;
};

// The path without the matching quotes around it, so a path pasted with quotes
// works and a folder named "Jo's runs" keeps its apostrophe.
std::string without_quotes(std::string path);

// The ".csv" entries of the folder (".CSV" too, folders left out), sorted by the
// first run of digits in the name (0 when none), ties in listing order.
// FileNotFound when the folder does not exist or is not a folder.
std::vector<std::string> sample_csv_files(const std::filesystem::path& folder);

// folder_path absent: asks for it on the console. Quote characters are removed from
// the path. Creates "Output_Elutra/Figures_Elutra" inside the folder. Compound set:
// gdgt_meta_set itself when given; otherwise the editor's answer on all presets when
// edit_metadata, else all presets. Errors of the editor pass through unchanged.
FolderInfo folder_handling(std::optional<std::string> folder_path, model::GdgtMetaSet* gdgt_meta_set = nullptr,
                           bool edit_metadata = true, const GdgtMetaEditor& editor = {}, std::istream& in = std::cin,
                           std::ostream& out = std::cout);

}  // namespace elutra::integration
