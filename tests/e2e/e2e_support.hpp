#pragma once
// What the end-to-end tests share: the example folders with their truth, and a user
// played from a timer who works the windows a run opens (analysis windows by clicks
// and keys, message boxes by failing the test) and gives up after a time limit, so a
// run that waits for something unexpected fails instead of hanging.

#include <gtest/gtest.h>


#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "examples/make_examples.hpp"
#include "examples/truth_file.hpp"
#include "fid/window/peak_id_window.hpp"
#include "io/csv_reader.hpp"
#include "io/data_paths.hpp"
#include "io/json.hpp"
#include "analysis_window_user.hpp"
#include "temp_folder.hpp"

namespace elutra::e2e {

namespace fs = std::filesystem;
using testing::AnalysisWindow;
using testing::ScriptedUser;

// ---- example data --------------------------------------------------------------------

struct TruePeak {
    std::string trace;
    double area = 0.0;
    double retention_time = 0.0;  // apex on the sample's own time axis
};

// sample -> compound -> peak, as "truth.json" holds them.
using Truth = std::map<std::string, std::map<std::string, TruePeak>>;

inline Truth read_truth(const fs::path& folder) {
    const io::JsonDocument document = io::read_json_file(folder / examples::truth_file_name);
    Truth truth;
    for (const auto& sample : document["samples"].GetObject()) {
        auto& compounds = truth[sample.name.GetString()];
        for (const auto& compound : sample.value.GetObject()) {
            compounds[compound.name.GetString()] = {compound.value["trace"].GetString(),
                                                    compound.value["area"].GetDouble(),
                                                    compound.value["retention_time"].GetDouble()};
        }
    }
    return truth;
}

// The examples, written once for the whole program (they take a few seconds), in a
// temporary folder that also serves as home and data folder, so no run reads or
// writes the user's settings.
class ExampleData {
public:
    static const ExampleData& get() {
        static const ExampleData data;
        return data;
    }
    [[nodiscard]] fs::path folder(std::string_view name) const { return _root.path() / "examples" / name; }
    [[nodiscard]] const fs::path& root() const { return _root.path(); }

private:
    ExampleData() {
        examples::make_examples(_root.path() / "examples");
        fs::create_directories(_root.path() / "home");
        fs::create_directories(_root.path() / "data");
        ::setenv("HOME", (_root.path() / "home").c_str(), 1);
        io::set_data_folder(_root.path() / "data");
    }
    testing::TempFolder _root;
};

// Copies the named entries (files or folders) of `from` into the new folder `to`.
inline void copy_entries(const fs::path& from, const fs::path& to, const std::vector<std::string>& names) {
    fs::create_directories(to);
    for (const auto& name : names) {
        fs::copy(from / name, to / name, fs::copy_options::recursive);
    }
}

// The stem of the first file with this extension in the folder's listing order.
inline std::string first_listed(const fs::path& folder, std::string_view extension) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension) {
            return entry.path().stem().string();
        }
    }
    return {};
}

inline io::CsvTable read_results(const fs::path& file, const std::string& name_column) {
    io::CsvReadOptions options;
    options.text_columns = {name_column};
    return io::read_csv(file, options);
}

// The number in a results table's cell, NaN when the row or column is missing.
inline double cell(const io::CsvTable& table, const std::string& name_column, const std::string& row,
                   const std::string& column) {
    const io::CsvColumn* names = table.find(name_column);
    const io::CsvColumn* values = table.find(column);
    if (names == nullptr || values == nullptr) {
        return std::nan("");
    }
    const auto at = std::find(names->texts.begin(), names->texts.end(), row);
    return at == names->texts.end() ? std::nan("") : values->numbers[static_cast<std::size_t>(at - names->texts.begin())];
}

// The relative error of every listed area against the truth, each checked within
// `tolerance`; the errors are printed so a run shows how close the road came.
inline void expect_areas_near_truth(const io::CsvTable& table, const std::string& name_column, const Truth& truth,
                                    const std::vector<std::string>& samples, const std::vector<std::string>& compounds,
                                    const std::string& road, double tolerance = 0.05) {
    for (const auto& sample : samples) {
        for (const auto& compound : compounds) {
            const double expected = truth.at(sample).at(compound).area;
            const double measured = cell(table, name_column, sample, compound);
            const double error = (measured - expected) / expected;
            std::printf("[%s] %s %-8s area %.6g true %.6g error %+.2f %%\n", road.c_str(), sample.c_str(),
                        compound.c_str(), measured, expected, 100.0 * error);
            EXPECT_LE(std::abs(error), tolerance)
                << road << " " << sample << " " << compound << ": area " << measured << ", true " << expected;
        }
    }
}

// Fails the test and closes every open window and dialog when still alive after the
// time limit, so a run waiting in a window cancels instead of hanging.
class Watchdog {
public:
    explicit Watchdog(int limit_ms) {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, [] {
            ADD_FAILURE() << "A window was still open at the time limit.";
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->reject();
            }
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible()) {
                    widget->close();
                }
            }
        });
        _timer.start(limit_ms);
    }

private:
    QTimer _timer;
};

// The push button of a widget tree with this exact text.
inline QAbstractButton* button(QWidget* root, const QString& text) {
    for (auto* candidate : root->findChildren<QAbstractButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

// Clicks the identification window's plot at the true apex of each peak, a tenth of the way up.
inline void click_peaks(fid::FID_Peak_ID& window, const std::map<std::string, TruePeak>& peaks,
                        const std::vector<std::string>& names) {
    const figure::Axes& axes = window.fig().axes(0);
    const auto [bottom, top] = axes.ylim();
    for (const auto& name : names) {
        const QPointF pixel = axes.to_pixel(peaks.at(name).retention_time, bottom + 0.1 * (top - bottom));
        QTest::mouseClick(window.fig().canvas(), Qt::LeftButton, Qt::NoModifier, pixel.toPoint());
    }
}

inline void click_button(QWidget* root, const QString& text) {
    QAbstractButton* target = button(root, text);
    ASSERT_NE(target, nullptr) << "no button " << text.toStdString();
    ASSERT_TRUE(target->isVisible() && target->isEnabled()) << text.toStdString();
    QTest::mouseClick(target, Qt::LeftButton);
}

}  // namespace elutra::e2e
