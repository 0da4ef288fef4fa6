#pragma once
// Wheel turns and drags sent to a figure's canvas as the user makes them, for the window tests.

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

namespace elutra::testing {

// `steps` notches of the wheel (positive: away from the user) with the cursor at `at`.
inline void turn_wheel(QWidget* canvas, QPointF at, int steps) {
    QWheelEvent event(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &event);
}

// A press at `from`, moves with the left button held half-way and to `to`, and the release there.
inline void drag(QWidget* canvas, QPointF from, QPointF to) {
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (const double share : {0.5, 1.0}) {
        const QPointF at = from + share * (to - from);
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to.toPoint());
}

}  // namespace elutra::testing
