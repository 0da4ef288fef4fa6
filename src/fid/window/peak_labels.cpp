/*
 * Edits the stored peak labels and x limits in a dialog. The constructor loads the file with
 * load_peak_labels and fills two comma-separated fields, using the limits 5 and 17 when none are
 * stored. save_and_exit parses both fields and writes them with save_peak_labels. Any exception
 * raised while parsing or saving is reported, and the dialog stays open so the text can be
 * corrected.
 */
#include "fid/window/peak_labels.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "figure/application.hpp"
#include "io/error.hpp"
#include "io/number_text.hpp"

namespace elutra::fid {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split_trimmed(const QString& text) {
    std::vector<std::string> parts;
    // Empty text still yields one empty part, so an empty limits field fails in parse_limit
    // instead of giving zero limits.
    for (const QString& part : text.split(',')) parts.push_back(part.trimmed().toStdString());
    return parts;
}

double parse_limit(const std::string& text) {
    const std::optional<double> value = io::parse_decimal(text);
    // Thrown inside save_and_exit's try block and reported there as "Failed to save".
    if (!value) throw ValueError("'" + text + "' is not a number.");
    return *value;
}

QString joined(const std::vector<std::string>& parts) {
    QStringList list;
    for (const auto& part : parts) list.append(QString::fromStdString(part));
    return list.join(", ");
}

}  // namespace

PeakLabelEditor::PeakLabelEditor(fs::path path, ShowMessage show_message)
    : _path(std::move(path)),
      _show_message(std::move(show_message)),
      _labels_edit(new QLineEdit(this)),
      _limits_edit(new QLineEdit(this)),
      _save_button(new QPushButton("Save", this)) {
    const PeakLabelData data = load_peak_labels(_path);
    _labels_edit->setText(data.peak_labels ? joined(*data.peak_labels) : QString());
    std::vector<std::string> limits;
    for (const io::Number& limit : data.x_limits.value_or(std::vector<io::Number>{
             io::Number::integral(5), io::Number::integral(17)})) {
        limits.push_back(io::format_number(limit));
    }
    _limits_edit->setText(joined(limits));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Peak Labels (comma-separated):", this));
    layout->addWidget(_labels_edit);
    layout->addWidget(new QLabel("X limits (e.g., 5, 17):", this));
    layout->addWidget(_limits_edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(_save_button);
    layout->addLayout(buttons);
    // With this as context, the connection ends when the dialog is destroyed.
    connect(_save_button, &QPushButton::clicked, this, [this] { save_and_exit(); });
}

void PeakLabelEditor::save_and_exit() {
    try {
        std::vector<std::string> labels;
        for (std::string& part : split_trimmed(_labels_edit->text())) {
            // Empty parts are dropped, so "a, ,b," saves the two labels a and b.
            if (!part.empty()) labels.push_back(std::move(part));
        }
        std::vector<io::Number> limits;
        for (const std::string& part : split_trimmed(_limits_edit->text())) {
            limits.emplace_back(parse_limit(part));
        }
        // "5, 17, 20" or a lone "5" fails here; a part that is not a number has already failed in
        // parse_limit.
        if (limits.size() != 2) throw ValueError("x limits must have exactly two numbers.");
        save_peak_labels({std::move(labels), std::move(limits)}, _path);
        _show_message(this, QMessageBox::Information, "Saved", "Saved to " + _path.string());
        // Accepting only after the message makes exec in peak_label_editor return once the save is
        // done.
        accept();
    } catch (const std::exception& e) {
        _show_message(this, QMessageBox::Critical, "Error", std::string("Failed to save: ") + e.what());
    }
}

void peak_label_editor(const fs::path& path) {
    figure::ensure_application();
    PeakLabelEditor editor(path);
    editor.exec();
}

}  // namespace elutra::fid
