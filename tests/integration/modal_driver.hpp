#pragma once
// Drives modal dialogs from a timer, so a test that opens one never hangs: the action
// runs once the expected dialog is the active modal widget, and after the time limit
// any modal widget is closed and the test fails.

#include "temp_folder.hpp"
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>

namespace elutra::integration::testing {

using elutra::testing::TempFolder;

template <typename Dialog>
void when_modal(std::function<void(Dialog&)> action, int limit_ms = 10000) {
    auto* timer = new QTimer();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action = std::move(action), limit_ms] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()); dialog != nullptr) {
            timer->stop();
            timer->deleteLater();
            action(*dialog);
            return;
        }
        if (clock->elapsed() > limit_ms) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the expected dialog did not open";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                other->reject();
            }
        }
    });
    timer->start(10);
}

}  // namespace elutra::integration::testing
