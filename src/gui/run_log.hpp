#pragma once
// The log pane of a module page: every line a run prints lands here with its level,
// warnings and errors in their own colours, so a user who never opens a terminal
// still reads them.

#include <QString>
#include <string_view>

class QPlainTextEdit;

namespace elutra::gui {

enum class LogLevel { info, warning, error };

// The level a printed line announces ("Warning: ...", "Error: ...", "[Manual Warning] ..."),
// or fallback when it announces none.
LogLevel level_of_line(std::string_view line, LogLevel fallback = LogLevel::info);

// Appends the text as one entry: warnings in dark orange, errors in bold red.
void append_log(QPlainTextEdit* log, LogLevel level, const QString& text);

}  // namespace elutra::gui
