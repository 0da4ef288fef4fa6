#pragma once
// Manual FID integration: one window per sample that asks for one label after the other. A click
// near a detected peak fits and integrates that peak (same model choice as the automatic run); a
// click far from every peak records the label as missing. Shift+Delete/Backspace steps back one
// label, "Finished" ends the sample and "Exit" abandons the run. The wheel, a drag and Home move the
// view; the saved figure shows the whole window.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "fid/auto_run.hpp"
#include "fid/fitting.hpp"
#include "fid/manual_window.hpp"
#include "fid/run_data.hpp"
#include "fid/window/plot_navigation.hpp"
#include "figure/figure.hpp"
#include "numeric/peaks.hpp"

namespace elutra::fid {

class ManualPeakIntegrator {
public:
    // Largest distance between a click and the nearest detected peak, minutes (10 seconds).
    static constexpr double click_tolerance = 0.16666666666666666;

    // x: window times; y: baseline-corrected signal (not clipped); peaks with their finder properties;
    // valleys: the lowest sample between consecutive peaks. Builds and shows the window, sized to
    // the screen.
    ManualPeakIntegrator(std::vector<double> x, std::vector<double> y, numeric::Peaks peaks,
                         std::vector<std::size_t> valleys, std::vector<std::string> labels,
                         const model::FidParameters& settings,
                         std::ostream& out = std::cout);
    ManualPeakIntegrator(const ManualPeakIntegrator&) = delete;
    ManualPeakIntegrator& operator=(const ManualPeakIntegrator&) = delete;

    void onclick(const figure::MouseEvent& event);
    void on_key(const figure::KeyEvent& event);
    // Ends the sample: no more clicks or keys are taken; the window stays open until the run closes it.
    void finish();
    // Abandons the run and closes the window.
    void exit_program();

    // Serves GUI events in 0.1-second passes until "Finished" or the window is gone.
    void wait();

    [[nodiscard]] std::size_t index() const { return _index; }
    [[nodiscard]] const std::vector<std::string>& labels() const { return _labels; }
    [[nodiscard]] const std::vector<double>& x() const { return _x; }
    [[nodiscard]] const numeric::Peaks& peaks() const { return _peaks; }
    [[nodiscard]] const std::vector<std::size_t>& valleys() const { return _valleys; }
    [[nodiscard]] const ProcessedData& processed_data() const { return _processed_data; }
    [[nodiscard]] bool finished() const { return _finished; }
    [[nodiscard]] bool force_exit() const { return _force_exit; }
    [[nodiscard]] std::string prompt() const { return _prompt.text(); }
    [[nodiscard]] figure::Figure& fig() { return _fig; }
    [[nodiscard]] const figure::Button& finished_button() const { return _finish_button; }
    [[nodiscard]] const figure::Button& exit_button() const { return _exit_button; }
    [[nodiscard]] PlotNavigation& navigation() { return *_navigation; }
    // Saves the figure in its full view, without the navigation's help and button, at `dpi`.
    void save_figure(const std::filesystem::path& path, double dpi);

private:
    // The fitted-peak record for the peak nearest t, with the artists drawn for it.
    void fit_peak(std::size_t peak, double t, std::vector<figure::Artist>& drawn);
    void record_missing(double t, std::vector<figure::Artist>& drawn);
    void advance();
    void show_prompt_for_current();

    std::vector<double> _x;
    std::vector<double> _y;
    numeric::Peaks _peaks;
    std::vector<std::size_t> _valleys;
    std::vector<std::string> _labels;
    model::FidParameters _settings;
    std::ostream& _out;
    std::size_t _index = 0;
    ProcessedData _processed_data;
    std::vector<std::vector<figure::Artist>> _artists_stack;
    bool _taking_clicks = true;
    bool _taking_keys = true;
    bool _finished = false;
    bool _force_exit = false;
    figure::Text _prompt;
    figure::Button _finish_button;
    figure::Button _exit_button;
    std::optional<PlotNavigation> _navigation;  // made once the plot has its full view
    figure::Figure _fig;  // last: destroyed first, so no callback outlives the state it uses
};

// Called with every manual window right after it is shown (tests drive the window from here).
using ManualWindowHook = std::function<void(ManualPeakIntegrator&)>;

// Integrates sample `key` by hand: the window of the labelled times (or the stored x limits) ± 0.4
// min, smoothing, a degree-500 baseline, peak detection, then the window. On "Finished" or when the
// window is closed, the records made become the sample's "Processed Data" and "{key}.png" is saved
// in figures_path at 300 dpi. "Exit" writes "Manual integration was forcefully exited by the user."
// and throws Cancelled. ValueError for an empty label list or a window without samples.
RunData& run_peak_integrator_manual(RunData& data_dict, const std::string& key, const model::FidParameters& settings,
                                    const std::filesystem::path& figures_path, std::ostream& out = std::cout,
                                    const ManualWindowHook& on_window = {});

}  // namespace elutra::fid
