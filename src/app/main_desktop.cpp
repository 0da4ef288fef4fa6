/*
 * Desktop entry point: passes argc and argv to the GUI's main.
 */
#include "gui/application.hpp"

int main(int argc, char** argv) { return elutra::gui::main(argc, argv); }
