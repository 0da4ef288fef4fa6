/*
 * Reads and writes the stored peak label file and offers a small Qt dialog to edit it. The dialog
 * loads the file once when it is built and shows labels and limits as comma-separated text. On
 * Save it parses both fields, writes the file whole and closes. Any failure is reported through
 * the given message callback and leaves the dialog open. The file functions keep absent keys
 * absent and keep each limit's whole or fractional form.
 */
#include "fid/peak_labels.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "figure/application.hpp"
#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "io/json.hpp"
#include "io/number_text.hpp"

namespace elutra::fid {

namespace fs = std::filesystem;

namespace {

constexpr const char* labels_key = "Peak Labels";
constexpr const char* limits_key = "x limits";

std::vector<std::string> labels_from_json(const io::JsonValue& value) {
    if (!value.IsArray()) throw ParseError("\"Peak Labels\" in the label file is not a list.");
    std::vector<std::string> labels;
    for (const auto& item : value.GetArray()) {
        // A label that is not text, such as the number 16, is kept as its JSON text "16" rather
        // than rejected.
        labels.push_back(item.IsString() ? std::string(item.GetString(), item.GetStringLength())
                                         : io::to_json_text(item, 0));
    }
    return labels;
}

std::vector<io::Number> limits_from_json(const io::JsonValue& value) {
    if (!value.IsArray()) throw ParseError("\"x limits\" in the label file is not a list.");
    std::vector<io::Number> limits;
    for (const auto& item : value.GetArray()) {
        if (!item.IsNumber()) throw ParseError("\"x limits\" in the label file holds something that is not a number.");
        // rapidjson reports 3 as Int64 but 3.0 as a double, so each limit keeps the form it was
        // written in.
        limits.push_back(item.IsInt64() ? io::Number::integral(item.GetInt64()) : io::Number(item.GetDouble()));
    }
    return limits;
}

std::vector<std::string> split_trimmed(const QString& text) {
    std::vector<std::string> parts;
    // Qt keeps empty parts, so empty text gives one empty part and "C16,,C17" gives three; each
    // caller decides what an empty part means.
    for (const QString& part : text.split(',')) parts.push_back(part.trimmed().toStdString());
    return parts;
}

double parse_limit(const std::string& text) {
    const std::optional<double> value = io::parse_decimal(text);
    // The ValueError reaches save_and_exit, which shows it and keeps the dialog open.
    if (!value) throw ValueError("'" + text + "' is not a number.");
    return *value;
}

QString joined(const std::vector<std::string>& parts) {
    QStringList list;
    for (const auto& part : parts) list.append(QString::fromStdString(part));
    // Joining with a comma and a space matches split_trimmed, so the shown text parses back to the
    // same entries.
    return list.join(", ");
}

}  // namespace

fs::path default_peak_labels_path() { return io::data_folder() / peak_labels_file_name; }

PeakLabelData default_peak_label_data() {
    return {std::vector<std::string>{"C16", "C17", "C18", "C19", "C20Z2", "C20", "C21", "C22", "C23",
                                     "C24", "C25", "C26", "C27", "C28", "C29", "C30", "C31", "C32"},
            std::vector<io::Number>{io::Number::integral(3), io::Number::integral(17)}};
}

PeakLabelData load_peak_labels(const fs::path& path) {
    std::error_code error;
    // With an error code passed, a failed existence check returns false, so an unreadable location
    // also yields the defaults.
    if (!fs::exists(path, error)) return default_peak_label_data();
    const io::JsonDocument document = io::read_json_file(path);
    if (!document.IsObject()) throw ParseError("The label file " + path.string() + " does not hold a JSON object.");
    PeakLabelData data;
    // An absent key leaves its field empty, while an empty list is kept as present and empty.
    if (const auto it = document.FindMember(labels_key); it != document.MemberEnd()) {
        data.peak_labels = labels_from_json(it->value);
    }
    if (const auto it = document.FindMember(limits_key); it != document.MemberEnd()) {
        data.x_limits = limits_from_json(it->value);
    }
    return data;
}

void save_peak_labels(const PeakLabelData& data, const fs::path& path) {
    io::JsonDocument document;
    document.SetObject();
    auto& allocator = document.GetAllocator();
    if (data.peak_labels) {
        io::JsonValue labels(rapidjson::kArrayType);
        for (const auto& label : *data.peak_labels) labels.PushBack(io::json_string(label, allocator), allocator);
        io::add_member(document, labels_key, std::move(labels), allocator);
    }
    if (data.x_limits) {
        io::JsonValue limits(rapidjson::kArrayType);
        for (const io::Number& limit : *data.x_limits) {
            io::JsonValue number;
            if (limit.integer) {
                // Whole-number limits are written with no fractional part, e.g. 3 rather than 3.0.
                number.SetInt64(static_cast<long long>(limit.value));
            } else {
                number.SetDouble(limit.value);
            }
            limits.PushBack(number, allocator);
        }
        io::add_member(document, limits_key, std::move(limits), allocator);
    }
    // The data folder may not exist yet on a first save; a bare file name has no parent and is
    // written relative to the working directory.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    io::write_json_file(path, document, 4);
}

PeakLabelEditor::PeakLabelEditor(fs::path path, ShowMessage show_message)
    : _path(std::move(path)),
      _show_message(std::move(show_message)),
      _labels_edit(new QLineEdit(this)),
      _limits_edit(new QLineEdit(this)),
      _save_button(new QPushButton("Save", this)) {
    // A ParseError from a malformed file leaves the constructor, so no dialog is built for it.
    const PeakLabelData data = load_peak_labels(_path);
    _labels_edit->setText(data.peak_labels ? joined(*data.peak_labels) : QString());
    std::vector<std::string> limits;
    // When the file has no "x limits" key, the field starts at 5, 17; a missing file instead
    // yields the built-in limits 3 and 17 from the load.
    for (const io::Number& limit : data.x_limits.value_or(std::vector<io::Number>{
             io::Number::integral(5), io::Number::integral(17)})) {
        limits.push_back(io::format_number(limit));
    }
    _limits_edit->setText(joined(limits));

    // The widgets have the dialog as parent and the layout is installed on it, so Qt deletes them
    // with the dialog; addLayout adopts the button row's layout.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Peak Labels (comma-separated):", this));
    layout->addWidget(_labels_edit);
    layout->addWidget(new QLabel("X limits (e.g., 5, 17):", this));
    layout->addWidget(_limits_edit);
    auto* buttons = new QHBoxLayout;
    // The stretch pushes Save to the right edge.
    buttons->addStretch();
    buttons->addWidget(_save_button);
    layout->addLayout(buttons);
    // Passing this as the context disconnects the lambda when the dialog is destroyed.
    connect(_save_button, &QPushButton::clicked, this, [this] { save_and_exit(); });
}

void PeakLabelEditor::save_and_exit() {
    try {
        std::vector<std::string> labels;
        for (std::string& part : split_trimmed(_labels_edit->text())) {
            // Empty entries are dropped, so a trailing comma adds no label, and an emptied field
            // saves a present but empty list.
            if (!part.empty()) labels.push_back(std::move(part));
        }
        std::vector<io::Number> limits;
        for (const std::string& part : split_trimmed(_limits_edit->text())) {
            // Limit entries are not filtered: an empty part goes to parse_limit like any other
            // text.
            limits.emplace_back(parse_limit(part));
        }
        // For example "5, 17" passes, while "5" or "5, 17, 20" is rejected before anything is
        // written.
        if (limits.size() != 2) throw ValueError("x limits must have exactly two numbers.");
        save_peak_labels({std::move(labels), std::move(limits)}, _path);
        _show_message(this, QMessageBox::Information, "Saved", "Saved to " + _path.string());
        // The dialog closes only after the file is written and the message is shown.
        accept();
    } catch (const std::exception& e) {
        // Parse, validation, folder and write errors all end here, and the dialog stays open so
        // the fields can be corrected.
        _show_message(this, QMessageBox::Critical, "Error", std::string("Failed to save: ") + e.what());
    }
}

void peak_label_editor(const fs::path& path) {
    // Qt needs an application object before any widget is created.
    figure::ensure_application();
    PeakLabelEditor editor(path);
    // exec runs the dialog modally and returns once it is accepted or closed.
    editor.exec();
}

}  // namespace elutra::fid
