#include "gui/application.hpp"

int main() { return elutra::gui::main(); }
