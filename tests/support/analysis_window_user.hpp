#pragma once
// A scripted user of analysis windows, for tests that run real windows offscreen: each window
// that opens is worked with the script registered for its sample and first trace.

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace elutra::testing {

// One open analysis window: its subplots by trace id (the y label), as the user sees them.
class AnalysisWindow {
public:
    AnalysisWindow(QWidget* window, QCustomPlot* plot) : _window(window), _plot(plot) {
        for (QCPAxisRect* rect : plot->axisRects()) {
            _subplots.push_back(rect);
        }
        std::sort(_subplots.begin(), _subplots.end(),
                  [](QCPAxisRect* a, QCPAxisRect* b) { return a->rect().top() < b->rect().top(); });
    }

    [[nodiscard]] std::string trace(std::size_t subplot) const { return trace_of(_subplots.at(subplot)); }
    [[nodiscard]] std::pair<double, double> xlim() const {
        const QCPRange range = _subplots.front()->axis(QCPAxis::atBottom)->range();
        return {range.lower, range.upper};
    }

    // A left click at `time` in the subplot of `trace_id`, a third of the way up, `pixels_off` to
    // the right of it (a hand that misses a little).
    void click(const std::string& trace_id, double time, double pixels_off = 0.0) const {
        QCPAxisRect* rect = subplot_of(trace_id);
        ASSERT_NE(rect, nullptr) << "no subplot for trace " << trace_id;
        click_in(rect, time, pixels_off);
    }
    // The same in the subplot at this place from the top.
    void click(std::size_t subplot, double time) const { click_in(_subplots.at(subplot), time); }
    void press(Qt::Key key) const { QTest::keyClick(_plot, key); }
    void finish() const { press(Qt::Key_Return); }
    void close() const { _window->close(); }
    [[nodiscard]] QWidget* window() const { return _window; }

    // Shows the window boxes with "w" and submits a new display window through them.
    void move_window(double start, double end) const {
        press(Qt::Key_W);
        auto boxes = _window->findChildren<QLineEdit*>();
        ASSERT_EQ(boxes.size(), 2);
        std::sort(boxes.begin(), boxes.end(), [](QLineEdit* a, QLineEdit* b) { return a->x() < b->x(); });
        boxes[0]->setText(QString::number(start));
        boxes[1]->setText(QString::number(end));
        QTest::keyClick(boxes[1], Qt::Key_Return);
    }

private:
    // The trace id: the axis title up to the compound names ("1292 · GDGT-4" gives "1292").
    // The m/z opens the drawn title, before " · " or, on a short subplot, the line break.
    [[nodiscard]] static std::string trace_of(QCPAxisRect* rect) {
        const QString first_line = rect->axis(QCPAxis::atLeft)->label().section(QLatin1Char('\n'), 0, 0);
        return first_line.section(QString::fromUtf8(" \u00b7 "), 0, 0).toStdString();
    }
    void click_in(QCPAxisRect* rect, double time, double pixels_off = 0.0) const {
        const QCPRange y = rect->axis(QCPAxis::atLeft)->range();
        const QPoint pixel(static_cast<int>(std::lround(rect->axis(QCPAxis::atBottom)->coordToPixel(time) + pixels_off)),
                           static_cast<int>(std::lround(rect->axis(QCPAxis::atLeft)->coordToPixel(y.lower + 0.3 * y.size()))));
        QTest::mouseClick(_plot, Qt::LeftButton, Qt::NoModifier, pixel);
    }

    [[nodiscard]] QCPAxisRect* subplot_of(const std::string& trace_id) const {
        for (QCPAxisRect* rect : _subplots) {
            if (trace_of(rect) == trace_id) {
                return rect;
            }
        }
        return nullptr;
    }

    QWidget* _window;
    QCustomPlot* _plot;
    std::vector<QCPAxisRect*> _subplots;
};

// Works every analysis window ("Sample: {name}") with the script registered for its
// sample and first trace. A window without a script, a message box, or a run still
// waiting after the time limit fails the test; the window or box is then closed, which
// cancels the run instead of leaving it waiting.
class ScriptedUser {
public:
    using Script = std::function<void(const AnalysisWindow&)>;

    void on(const std::string& sample, const std::string& first_trace, Script script) {
        _scripts[sample + "|" + first_trace] = std::move(script);
    }
    // "{sample}|{first trace}" of every analysis window served, in opening order.
    [[nodiscard]] const std::vector<std::string>& opened() const { return _opened; }

    void serve_during(const std::function<void()>& body, int limit_ms = 120000) {
        QTimer poll;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&poll, &QTimer::timeout, [&] { serve(clock.elapsed() > limit_ms); });
        poll.start(50);
        body();
    }

private:
    void serve(bool out_of_time) {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "Message box \"" << box->windowTitle().toStdString() << "\": " << box->text().toStdString();
            box->reject();
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const QString title = window->windowTitle();
            if (!window->isVisible() || !title.startsWith("Sample: ")) {
                continue;
            }
            if (out_of_time) {
                ADD_FAILURE() << "The window " << title.toStdString() << " was still open at the time limit.";
                window->close();
                continue;
            }
            if (std::find(_served.begin(), _served.end(), window) != _served.end() ||
                !QTest::qWaitForWindowExposed(window, 5000)) {
                continue;
            }
            _served.emplace_back(window);
            const AnalysisWindow open(window, window->findChild<QCustomPlot*>());
            const std::string key = title.mid(8).toStdString() + "|" + open.trace(0);
            _opened.push_back(key);
            const auto script = _scripts.find(key);
            if (script == _scripts.end()) {
                ADD_FAILURE() << "No script for the window " << key;
                open.close();
                continue;
            }
            script->second(open);
        }
    }

    std::map<std::string, Script> _scripts;
    std::vector<QPointer<QWidget>> _served;
    std::vector<std::string> _opened;
};

}  // namespace elutra::testing
