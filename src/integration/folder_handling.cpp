/*
 * Settles where a run reads and writes: the folder path from the caller or the console, its sample
 * files, the output paths beneath it and the compound set. folder_handling lists the samples
 * before it creates any folder, so a wrong path throws FileNotFound and creates nothing. The
 * compound set is either the caller's, held by pointer, or one chosen here and owned by the
 * FolderInfo.
 */
#include "integration/folder_handling.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "input/import_data.hpp"
#include "integration/gdgt_meta_editor.hpp"
#include "io/console.hpp"
#include "io/error.hpp"

namespace elutra::integration {
namespace fs = std::filesystem;

namespace {

void create_folders(const fs::path& folder) {
    std::error_code error;
    // create_directories makes every missing parent too, so creating the figures folder also
    // creates Output_Elutra; an existing folder is no error.
    fs::create_directories(folder, error);
    if (error) {
        throw WriteError("Could not create the folder " + folder.string() + ": " + error.message());
    }
}

model::GdgtMetaSet chosen_set(bool edit_metadata, const GdgtMetaEditor& editor) {
    model::GdgtMetaSet presets = model::get_gdgt("4");
    if (!edit_metadata) {
        return presets;
    }
    // An empty editor function falls back to the Qt dialog.
    return editor ? editor(presets) : edit_gdgt_meta_qt(presets);
}

}  // namespace

std::string without_quotes(std::string path) {
    // Only quotes around the path go: an apostrophe inside a folder name is part of it.
    const auto is_quote = [](char c) { return c == '"' || c == '\''; };
    // Matching pairs are stripped again and again, so a path wrapped in double quotes with single
    // quotes inside loses both pairs. A name like Jo's runs is untouched because its first and
    // last characters are not a matching quote.
    while (path.size() >= 2 && is_quote(path.front()) && path.back() == path.front()) {
        path = path.substr(1, path.size() - 2);
    }
    return path;
}

bool has_csv_extension(std::string_view name) {
    constexpr std::string_view extension = ".csv";
    return name.size() >= extension.size() &&
           std::equal(extension.begin(), extension.end(), name.end() - extension.size(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::vector<std::string> sample_csv_files(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw FileNotFound("The folder " + folder.string() + " does not exist.");
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (has_csv_extension(name) && !entry.is_directory(error)) {
            files.push_back(std::move(name));
        }
    }
    // A stable sort keeps names with equal keys in the order the directory listing gave them.
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return input::numerical_sort_key(a) < input::numerical_sort_key(b);
    });
    return files;
}

FolderInfo folder_handling(std::optional<std::string> folder_path, model::GdgtMetaSet* gdgt_meta_set,
                           bool edit_metadata, const GdgtMetaEditor& editor, std::istream& in, std::ostream& out) {
    if (!folder_path) {
        folder_path = io::prompt_line("Input folder location of converted .csv UHLPC files: ", in, out);
    }
    FolderInfo info;
    info.folder_path = without_quotes(*folder_path);
    const fs::path folder(info.folder_path);
    info.csv_files = sample_csv_files(folder);
    info.output_folder = folder / "Output_Elutra";
    info.sample_path = info.output_folder / "Individual Samples";
    info.figures_folder = info.output_folder / "Figures_Elutra";
    info.results_file_path = info.output_folder / "results_peak_area.csv";
    create_folders(info.figures_folder);
    if (gdgt_meta_set != nullptr) {
        info.use_set(*gdgt_meta_set);
    } else {
        info.own_set(chosen_set(edit_metadata, editor));
    }
    return info;
}

}  // namespace elutra::integration
