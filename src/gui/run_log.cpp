/*
 * Gives a printed line a level by its leading words, and appends text to a log pane in that
 * level's colour and weight.
 */
#include "gui/run_log.hpp"

#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTextCursor>
#include <array>

namespace elutra::gui {
namespace {

bool starts_with_word(std::string_view line, std::string_view word) {
    // Leading spaces, tabs and "[" are skipped, so "  [Manual Warning] x" is read from "Manual"; a
    // line made only of those characters matches nothing.
    const auto first = line.find_first_not_of(" \t[");
    return first != std::string_view::npos && line.substr(first).starts_with(word);
}

QTextCharFormat format_of(LogLevel level) {
    QTextCharFormat format;
    switch (level) {
        case LogLevel::warning:
            format.setForeground(QColor(0xb3, 0x59, 0x00));
            break;
        case LogLevel::error:
            format.setForeground(QColor(0xc0, 0x00, 0x00));
            format.setFontWeight(QFont::Bold);
            break;
        case LogLevel::info:
            break;
    }
    return format;
}

}  // namespace

LogLevel level_of_line(std::string_view line, LogLevel fallback) {
    constexpr std::array<std::string_view, 3> errors{"Error", "Manual Error", "Could not"};
    constexpr std::array<std::string_view, 4> warnings{"Warning", "Manual Warning", "No peaks", "Integration cancelled"};
    // Each word is a case-sensitive prefix test with no word boundary: "Errors: 3" counts as an
    // error, while "error: x" gets the fallback.
    for (const auto word : errors) {
        if (starts_with_word(line, word)) {
            return LogLevel::error;
        }
    }
    for (const auto word : warnings) {
        if (starts_with_word(line, word)) {
            return LogLevel::warning;
        }
    }
    return fallback;
}

void append_log(QPlainTextEdit* log, LogLevel level, const QString& text) {
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    // A new block is opened only when the pane already holds text, so the first entry has no blank
    // line above it; the empty format keeps the last entry's colour from carrying over.
    if (!log->document()->isEmpty()) {
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }
    cursor.insertText(text, format_of(level));
    log->moveCursor(QTextCursor::End);
    log->ensureCursorVisible();
}

}  // namespace elutra::gui
