// The figures of a batch written in the background: every image handed over is on disk, intact,
// when wait() returns, a write that fails is reported rather than lost, and written images come back
// for the next figures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "temp_folder.hpp"
#include "integration/batch_figures.hpp"
#include "io/error.hpp"

namespace elutra::integration {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// An image whose size and colour tell it apart from the others.
QImage numbered_image(int number) {
    QImage image(20 + number, 10, QImage::Format_ARGB32);
    image.fill(QColor(number * 20, 255 - number * 20, 7));
    return image;
}

TEST(BatchFiguresTest, EveryFigureHandedOverIsWrittenIntactWhenWaitReturns) {
    const testing::TempFolder folder;
    constexpr int count = 12;  // several times the queue, so submit has to wait for the writers
    BatchFigures figures(2, 2);
    for (int i = 0; i < count; ++i) figures.submit(numbered_image(i), folder / ("F" + std::to_string(i) + ".png"));
    figures.wait();
    for (int i = 0; i < count; ++i) {
        const QImage written(QString::fromStdString((folder / ("F" + std::to_string(i) + ".png")).string()));
        EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32), numbered_image(i)) << i;
    }
}

// The GUI thread waits for one sample's files before its results row, not for the figures of the
// next sample drawn meanwhile: here a later write that cannot finish until the wait has returned.
TEST(BatchFiguresTest, WaitingForTheFilesHandedOverSoFarIgnoresLaterOnes) {
    const testing::TempFolder folder;
    BatchFigures figures(2, 4);
    figures.submit(numbered_image(1), folder / "F1.png");
    figures.submit_task([] {});
    const std::size_t first_sample = figures.handed_over();
    EXPECT_EQ(first_sample, 2U);
    std::promise<void> waited;
    std::atomic<bool> released_in_time = false;
    figures.submit_task([future = waited.get_future().share(), &released_in_time] {
        // Bounded, so a wait that wrongly held on for this task fails instead of hanging.
        released_in_time = future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    });
    figures.wait(first_sample);
    waited.set_value();
    const QImage written(QString::fromStdString((folder / "F1.png").string()));
    EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32), numbered_image(1));
    figures.wait();
    EXPECT_TRUE(released_in_time);
    EXPECT_EQ(figures.handed_over(), 3U);
}

// A spare is an image already written: drawing over it at once, as the batch does, spoils no file.
TEST(BatchFiguresTest, WrittenImagesComeBackAsSparesThatCanBeDrawnOver) {
    const testing::TempFolder folder;
    constexpr int count = 12;
    BatchFigures figures(2, 2);
    EXPECT_TRUE(figures.spare_image().isNull());
    int spares = 0;
    for (int i = 0; i < count; ++i) {
        QImage spare = figures.spare_image();
        if (!spare.isNull()) {
            ++spares;
            spare.fill(Qt::black);
        }
        figures.submit(numbered_image(i), folder / ("F" + std::to_string(i) + ".png"));
    }
    figures.wait();
    for (int i = 0; i < count; ++i) {
        const QImage written(QString::fromStdString((folder / ("F" + std::to_string(i) + ".png")).string()));
        EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32), numbered_image(i)) << i;
    }
    EXPECT_GT(spares, 0);  // the queue holds two, so the writers had finished some before the last
    int left = 0;
    for (QImage spare = figures.spare_image(); !spare.isNull(); spare = figures.spare_image()) ++left;
    EXPECT_LE(left, 2);  // no more than the queue holds, whatever the folder's size
    EXPECT_GT(left, 0);
}

// A failure stays reported, whichever call meets it first, so nothing handed over after it counts as saved.
TEST(BatchFiguresTest, AFailedWriteIsReportedByEveryLaterSubmitAndWait) {
    const testing::TempFolder folder;
    BatchFigures figures(1, 4);
    figures.submit_task([] { throw WriteError("Could not write F1.png"); });
    const std::function<void()> later_calls[] = {[&] { figures.wait(); },
                                                 [&] { figures.submit(numbered_image(2), folder / "F2.png"); },
                                                 [&] { figures.wait(); }};
    for (const auto& call : later_calls) {
        try {
            call();
            ADD_FAILURE() << "a failed write was not reported";
        } catch (const WriteError& error) {
            EXPECT_THAT(error.what(), HasSubstr("F1.png"));
        }
    }
}

TEST(BatchFiguresTest, FiguresStillWaitingAreWrittenWhenTheWriterGoes) {
    const testing::TempFolder folder;
    {
        BatchFigures figures(1, 8);
        for (int i = 0; i < 5; ++i) figures.submit(numbered_image(i), folder / ("F" + std::to_string(i) + ".png"));
    }  // a stopped run: no wait()
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(fs::exists(folder / ("F" + std::to_string(i) + ".png"))) << i;
}

}  // namespace
}  // namespace elutra::integration
