/*
 * Runs the compound editor when a window can be shown. It reads the factory defaults and the saved
 * groups, and creates a QApplication only if none exists. It then runs the dialog modally and, on
 * acceptance, saves the edited groups before turning them into the set to use.
 */
#include "integration/gdgt_meta_editor.hpp"

#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "integration/gdgt_meta_dialog.hpp"
#include "integration/gdgt_meta_file.hpp"
#include "io/error.hpp"

namespace elutra::integration {
namespace {

// Arguments of an application object made here; Qt keeps references to both.
int g_argc = 1;
char g_program_name[] = "Elutra";
char* g_argv[] = {g_program_name, nullptr};

bool has_environment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return value != nullptr && *value != '\0';
}

// Creating an application object without any display ends the process inside Qt, so
// a console session without one must not try.
bool can_show_windows() {
    return QApplication::instance() != nullptr || has_environment("QT_QPA_PLATFORM") || has_environment("DISPLAY") ||
           has_environment("WAYLAND_DISPLAY");
}

GdgtMetaContent saved_content_or_defaults(const GdgtMetaContent& defaults) {
    try {
        return load_gdgt_meta_json();
    } catch (const FileNotFound&) {
        save_gdgt_meta_json(defaults);
        return defaults;
    }
}

}  // namespace

model::GdgtMetaSet edit_gdgt_meta_qt(const model::GdgtMetaSet& initial, QWidget* parent) {
    if (!can_show_windows()) {
        std::cout << "Qt bindings not available; using default GDGT metadata without GUI.\n" << std::flush;
        return initial;
    }
    const GdgtMetaContent defaults = load_gdgt_default_json();
    const GdgtMetaContent saved = saved_content_or_defaults(defaults);

    std::unique_ptr<QApplication> owned_app;
    if (QApplication::instance() == nullptr) {
        // An application made here is quit after the dialog and destroyed when the function
        // returns; an existing one is left running.
        owned_app = std::make_unique<QApplication>(g_argc, g_argv);
    }
    GdgtMetaDialog dialog(json_to_groups(saved), json_to_groups(defaults), parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.raise();
    dialog.activateWindow();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (owned_app) {
        QApplication::quit();
    }
    if (!accepted) {
        return json_to_gdgt_meta(saved);
    }
    const GdgtMetaContent edited = groups_to_json(dialog.get_groups_data());
    save_gdgt_meta_json(edited);
    return json_to_gdgt_meta(edited);
}

}  // namespace elutra::integration
