/*
 * Drives the manual-integration window with Qt test events and checks what each action stores.
 * Clicks pick a peak for each label in turn; a click near a peak fits it and one far off marks it
 * missing, Shift+Delete undoes, Finished or closing the window ends the sample and Exit cancels
 * the run; wheel, drag and Home only move the view. ManualFixture builds one sample S1 from a
 * three-peak trace with labels C20, C22 and C24, and integrate() runs run_peak_integrator_manual
 * with a callback that works the open window. Results are read back from the sample's processed
 * data and the figures folder.
 */
#include "fid/window/manual_integration.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <sstream>

#include "io/error.hpp"
#include "numeric/random.hpp"
#include "plot_gestures.hpp"
#include "workflow_support.hpp"

namespace elutra::fid {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct ManualFixture {
    ManualFixture() {
        numeric::seed_random_generator(11);  // area ensembles are drawn at random
        const testing::Trace trace = testing::three_peak_trace(7);
        SampleRecord record;
        record.raw_data.columns = {{"Time (min)", trace.time}, {"Value (pA)", trace.signal}};
        run.samples.insert_or_assign("S1", record);
        // Retention times of 2, 3 and 4 min, with no stored time window.
        run.integration_metadata = IntegrationMetadata{{"C20", "C22", "C24"}, {2.0, 3.0, 4.0}, std::nullopt,
                                                       "Time (min)", "Value (pA)"};
    }
    // Runs the sample with `drive` working the window; the watchdog closes a window left open.
    void integrate(const std::function<void(ManualPeakIntegrator&)>& drive) {
        testing::WindowWatchdog watchdog;
        run_peak_integrator_manual(run, "S1", settings, figures, out, [&](ManualPeakIntegrator& window) {
            // Events are sent only once the window is shown, within 5 s, and pending events are
            // processed, so clicks land on a laid-out canvas.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.fig().window(), 5000));
            figure::process_events(0);
            drive(window);
        });
        // A watchdog that had to close the window means the drive left it open, which fails the
        // test.
        EXPECT_FALSE(watchdog.fired);
    }
    // Valid only after a run that stored results; it dereferences the optional without a check.
    const ProcessedData& processed() const { return *run.samples.at("S1").processed_data; }

    QTemporaryDir dir;
    fs::path figures{dir.path().toStdString()};
    RunData run;
    model::FidParameters settings;  // the command line's defaults: fit mode single
    std::ostringstream out;
};

void click(ManualPeakIntegrator& window, double t) {
    // Only the time matters to a click; the height of 10 in data units keeps it inside the plot.
    const QPoint pixel = window.fig().axes(0).to_pixel(t, 10.0).toPoint();
    QTest::mouseClick(window.fig().canvas(), Qt::LeftButton, Qt::NoModifier, pixel);
}

// Shift+Delete undoes the last label.
void undo(ManualPeakIntegrator& window) {
    QTest::keyClick(window.fig().canvas(), Qt::Key_Delete, Qt::ShiftModifier);
}

TEST(FidManualIntegration, ClickNearFitsClickFarIsMissingUndoAndFinishEarly) {
    ManualFixture f;
    f.integrate([](ManualPeakIntegrator& window) {
        EXPECT_EQ(window.prompt(), "Click peak for: C20");
        EXPECT_EQ(window.fig().window()->windowTitle(), "Manual Integration: S1");
        EXPECT_GE(window.peaks().size(), 3u);  // the high-degree baseline leaves some ripples
        EXPECT_EQ(window.valleys().size(), window.peaks().size() - 1);
        click(window, 2.0 + 8.0 / 60);  // 8 s from the peak: fitted
        EXPECT_EQ(window.prompt(), "Click peak for: C22");
        click(window, 3.0 + 12.0 / 60);  // 12 s away: missing
        EXPECT_EQ(window.index(), 2u);
        EXPECT_TRUE(window.processed_data().contains("C22"));
        undo(window);
        EXPECT_EQ(window.index(), 1u);
        EXPECT_EQ(window.prompt(), "Click peak for: C22");
        EXPECT_FALSE(window.processed_data().contains("C22"));
        click(window, 2.99);
        EXPECT_EQ(window.prompt(), "Click peak for: C24");
        QTest::mouseClick(window.finished_button().widget(), Qt::LeftButton);
        EXPECT_EQ(window.prompt(), "");
        // After Finished, clicks are ignored and the index stays at 2, so C24 is never stored.
        click(window, 4.0);  // no longer taken
        EXPECT_EQ(window.index(), 2u);
    });
    EXPECT_EQ(f.processed().keys(), (std::vector<std::string>{"C20", "C22"}));
    const auto& c20 = std::get<PeakResult>(f.processed().at("C20"));
    EXPECT_NEAR(c20.retention_time, 2.0 + 8.0 / 60, 0.01) << "the clicked time, not the apex";
    EXPECT_FALSE(c20.best_fit_area);
    // Each area ensemble holds 100 members.
    EXPECT_EQ(c20.ensemble_members, 100);
    // The area is the whole fitted peak; the fit of this coarse (four samples per width), smoothed and
    // baseline-corrected window comes out some 6 % low (amplitude 38.6 of 40). Bounds at the points
    // of greatest curvature would lose another 8 %.
    const double true_area = 40.0 * 0.02 * std::sqrt(2 * 3.141592653589793);
    EXPECT_NEAR(c20.median_area, true_area, 0.08 * true_area);
    EXPECT_NEAR(c20.model.params[1], 2.0, 0.01);
    const auto& c22 = std::get<PeakResult>(f.processed().at("C22"));
    EXPECT_NEAR(c22.median_area / c20.median_area, 1.5, 0.05);
    EXPECT_TRUE(fs::exists(f.figures / "S1.png"));
}

// Zoom, pan and Home move the view without using up a label; a click in a zoomed view still fits
// the peak under it; the saved figure shows the whole window without the navigation's help.
TEST(FidManualIntegration, WheelDragAndHomeMoveTheViewAndTheSavedFigureShowsItAll) {
    ManualFixture f;
    std::pair<double, double> full_x;
    f.integrate([&](ManualPeakIntegrator& window) {
        figure::Axes& axes = window.fig().axes(0);
        QWidget* canvas = window.fig().canvas();
        full_x = axes.xlim();
        elutra::testing::turn_wheel(canvas, axes.to_pixel(2.0, 10.0), 6);
        // Six wheel steps, each shrinking the span to 0.8 of itself, leave 0.8^6, about 0.26, of
        // the full width.
        EXPECT_NEAR(axes.xlim().second - axes.xlim().first, std::pow(0.8, 6) * (full_x.second - full_x.first), 1e-9);
        const auto zoomed = axes.xlim();
        // Dragging 60 pixels to the left moves the view to later times, so its left limit grows.
        elutra::testing::drag(canvas, axes.to_pixel(2.0, 10.0), axes.to_pixel(2.0, 10.0) + QPointF(-60.0, 0.0));
        EXPECT_GT(axes.xlim().first, zoomed.first);
        EXPECT_EQ(window.index(), 0u) << "a drag is not a click";
        QTest::keyClick(canvas, Qt::Key_Home);
        EXPECT_EQ(axes.xlim(), full_x);
        elutra::testing::turn_wheel(canvas, axes.to_pixel(2.0, 10.0), 6);
        click(window, 2.0);
        EXPECT_EQ(window.prompt(), "Click peak for: C22");
        EXPECT_TRUE(window.navigation().key_help().visible());
        // The help line must stay clear of the Exit, Finished and full-view buttons.
        testing::expect_help_line_clear(window.fig(), window.navigation().key_help(),
                                        {window.exit_button().widget(), window.finished_button().widget(),
                                         window.navigation().full_view_button().widget()});
        QTest::mouseClick(window.finished_button().widget(), Qt::LeftButton);
        // Saving restores the full view and hides the help line and the full-view button, whatever
        // zoom was on screen.
        window.save_figure(f.figures / "check.png", 100.0);  // as the run saves it next
        EXPECT_EQ(axes.xlim(), full_x);
        EXPECT_FALSE(window.navigation().key_help().visible());
        EXPECT_FALSE(window.navigation().full_view_button().visible());
    });
    EXPECT_TRUE(std::holds_alternative<PeakResult>(f.processed().at("C20")));
    // Above the plot, left of "Exit", the saved figure is blank where the help line was.
    const QImage saved(QString::fromStdString((f.figures / "check.png").string()));
    ASSERT_FALSE(saved.isNull());
    // The top tenth of the image, from a tenth to eight tenths of its width, must be white.
    for (int y = 0; y < saved.height() / 10; ++y) {
        for (int x = saved.width() / 10; x < saved.width() * 8 / 10; ++x) {
            ASSERT_EQ(saved.pixelColor(x, y), QColor(Qt::white)) << x << ", " << y;
        }
    }
}

TEST(FidManualIntegration, StoredLabelListLastLabelAndClosingKeepsRecords) {
    ManualFixture f;
    f.run.integration_metadata = IntegrationMetadata{{"C20"}, {}, std::pair(1.8, 2.2), "Time (min)", "Value (pA)"};
    f.integrate([&](ManualPeakIntegrator& window) {
        // The stored window of 1.8 to 2.2 is widened by 0.4 on each side, giving 1.4 to 2.6.
        EXPECT_GE(window.x().front(), 1.4 - 1e-9);
        EXPECT_LE(window.x().back(), 2.6 + 1e-9);
        undo(window);  // nothing to undo at the first label
        EXPECT_EQ(window.index(), 0u);
        // A far click marks the one label missing and completes the list.
        click(window, 2.5);  // far from the only peak
        EXPECT_EQ(window.prompt(), "All peaks selected. Click 'Finished' to proceed.");
        click(window, 2.0);  // still taken, only reported
        EXPECT_THAT(f.out.str(), HasSubstr("[Manual] All peaks have already been selected. No more selections expected.\n"));
        undo(window);
        EXPECT_EQ(window.prompt(), "Click peak for: C20");
        click(window, 2.0);
        EXPECT_THAT(f.out.str(), HasSubstr("[Manual] All peaks selected. You can press Finished.\n"));
        const std::size_t written = f.out.str().size();
        // With the label taken again and all picks done, a further click is silent.
        click(window, 2.0);  // no longer taken: nothing at all
        EXPECT_EQ(f.out.str().size(), written);
        window.fig().window()->close();  // closing counts as Finished
    });
    EXPECT_EQ(f.processed().keys(), std::vector<std::string>{"C20"});
    EXPECT_TRUE(std::holds_alternative<PeakResult>(f.processed().at("C20")));
}

TEST(FidManualIntegration, ExitCancelsTheRunAndMissingPeaksAreMarked) {
    ManualFixture f;
    bool cancelled = false;
    try {
        f.integrate([](ManualPeakIntegrator& window) {
            // A click at 1.65 lies far from the 2.0 peak, so C20 is marked missing in the manual
            // style before Exit.
            click(window, 1.65);
            QTest::mouseClick(window.exit_button().widget(), Qt::LeftButton);
            EXPECT_EQ(window.prompt(), "Exiting...");
            EXPECT_TRUE(window.force_exit());
            EXPECT_EQ(std::get<MissingPeak>(window.processed_data().at("C20")).style, MissingPeak::Style::manual);
        });
    } catch (const Cancelled& c) {
        cancelled = true;
        EXPECT_EQ(c.reason(), "Manual integration was forcefully exited by the user.");
    }
    EXPECT_TRUE(cancelled);
    EXPECT_THAT(f.out.str(), HasSubstr("Manual integration was forcefully exited by the user.\n"));
    // A cancelled run stores no processed data and saves no figure.
    EXPECT_FALSE(f.run.samples.at("S1").processed_data);
    EXPECT_FALSE(fs::exists(f.figures / "S1.png"));
}

TEST(FidManualIntegration, EmptyLabelsOrAnEmptyWindowFailTheSample) {
    ManualFixture f;
    // With no labels left there is nothing to pick, and the sample fails.
    f.run.integration_metadata->labels.clear();
    f.run.integration_metadata->retention_times.clear();
    EXPECT_THROW(run_peak_integrator_manual(f.run, "S1", f.settings, f.figures, f.out), ValueError);
    // A retention time of 60.0 is expected to give a window holding no data, which also fails the
    // sample.
    f.run.integration_metadata = IntegrationMetadata{{"C99"}, {60.0}, std::nullopt, "Time (min)", "Value (pA)"};
    EXPECT_THROW(run_peak_integrator_manual(f.run, "S1", f.settings, f.figures, f.out), ValueError);
}

}  // namespace
}  // namespace elutra::fid
