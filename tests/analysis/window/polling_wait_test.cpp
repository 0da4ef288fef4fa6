// The wait of a window opened by a program without a Qt application (a console script): the
// analyzer serves the window in short passes and still ends on Enter.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "analysis/window/gdgt_analyzer.hpp"
#include "window_fixture.hpp"

namespace elutra::analysis {
namespace {

TEST(PollingWait, EndsOnEnterWithoutAnApplicationOfTheCaller) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    GDGTAnalyzer analyzer = testing::make_three_trace_analyzer(true);

    // Timers need the application the analyzer creates, so the script is queued now and starts
    // its timers once events are served.
    QObject context;
    QTimer* poll = nullptr;
    int waited_ms = 0;
    QMetaObject::invokeMethod(&context, [&] {
        poll = new QTimer(&context);
        QObject::connect(poll, &QTimer::timeout, [&] {
            waited_ms += 20;
            figure::Figure* fig = analyzer.fig();
            if (waited_ms > 60000 && fig != nullptr) {
                ADD_FAILURE() << "The window did not finish in time.";
                fig->close();
            }
            if (fig == nullptr || !fig->window()->isVisible() || analyzer.finished()) {
                return;
            }
            testing::click(analyzer, 1, 18.0);
            testing::press(analyzer, Qt::Key_Return);
        });
        poll->start(20);
    }, Qt::QueuedConnection);

    const AnalyzerResult result = analyzer.run();
    ASSERT_NE(result.peak_results.find("b"), nullptr);
    EXPECT_EQ(result.peak_results.find("b")->retention_time, std::vector<double>{18.0});
    EXPECT_TRUE(analyzer.finished());
}

}  // namespace
}  // namespace elutra::analysis

// The figure layer keeps the application it creates for console callers in a static object, and
// destroying it while the process exits crashes inside Qt. Leave without static destructors so the
// result of the test is what counts.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(status);
}
