#pragma once
// The desktop entry and the two thin calls into Qt's modal and main event loops.

class QApplication;
class QDialog;

namespace elutra::gui {

// Runs the desktop: reuses an existing application object (then returns 0 at once
// and the host keeps the window alive) or creates one from the process arguments, so
// Qt's own options such as -platform and -style apply, and runs its event loop. Qt keeps
// references to argc and argv, which must outlive the call.
int main(int& argc, char** argv);

int exec_dialog(QDialog& dialog);
int run_application(QApplication& app);

}  // namespace elutra::gui
