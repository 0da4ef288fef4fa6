#pragma once
// Small sample folders for the integration driver: a time column and a few traces
// with Gaussian peaks, and a two-group compound set over them.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "model/gdgt_meta_set.hpp"
#include "model/method.hpp"
#include "io/number_text.hpp"
#include "temp_folder.hpp"

namespace elutra::integration::testing {

using elutra::testing::TempFolder;

struct Peak {
    double center;
    double height;
};

// One trace of a sample file: header as written by conversion (e.g. "744.0") and its peaks.
struct TraceSpec {
    std::string header;
    std::vector<Peak> peaks;
};

// Rows every 0.02 min from 0 to 40 min, sigma 0.1 min, a flat baseline of 5.
inline std::string sample_csv(const std::vector<TraceSpec>& traces) {
    std::string text = "RT (min)";
    for (const auto& trace : traces) {
        text += "," + trace.header;
    }
    text += '\n';
    for (int i = 0; i <= 2000; ++i) {
        const double t = i * 0.02;
        text += io::format_double(t);
        for (const auto& trace : traces) {
            double y = 5.0;
            for (const auto& peak : trace.peaks) {
                const double z = (t - peak.center) / 0.1;
                y += peak.height * std::exp(-0.5 * z * z);
            }
            text += "," + io::format_double(y);
        }
        text += '\n';
    }
    return text;
}

// The standard on trace 744 at 15 min; GDGT-0 on 1302 at 25 min; GDGT-1 and its
// isomer on 1300 at 27 and 28 min.
inline std::string default_sample_csv(double shift = 0.0) {
    return sample_csv({{"744.0", {{15.0 + shift, 1000.0}}},
                       {"1302.0", {{25.0 + shift, 800.0}}},
                       {"1300.0", {{27.0 + shift, 600.0}, {28.0 + shift, 400.0}}}});
}

// The default sample with GDGT-2 on trace 1298 at 30 min, or with that trace flat.
inline std::string gdgt2_sample_csv(double shift, bool with_gdgt2) {
    return sample_csv({{"744.0", {{15.0 + shift, 1000.0}}},
                       {"1302.0", {{25.0 + shift, 800.0}}},
                       {"1300.0", {{27.0 + shift, 600.0}, {28.0 + shift, 400.0}}},
                       {"1298.0", with_gdgt2 ? std::vector<Peak>{{30.0 + shift, 300.0}} : std::vector<Peak>{}}});
}

// "Reference" (744 -> Standard, [10, 20]) and "isoGDGTs" (1302 -> GDGT-0,
// 1300 -> GDGT-1, GDGT-1b; [20, 35]).
inline model::GdgtMetaSet two_group_set() {
    model::GdgtMetaSet set;
    set.append_group("Reference", {{"744", std::string("Standard")}}, {io::Number::integral(10), io::Number::integral(20)});
    set.append_group("isoGDGTs",
                     {{"1302", std::string("GDGT-0")}, {"1300", std::vector<std::string>{"GDGT-1", "GDGT-1b"}}},
                     {io::Number::integral(20), io::Number::integral(35)});
    return set;
}

// A method over the two groups of the GDGT-2 sample, every compound expected at its peak.
inline model::Method gdgt2_method() {
    model::Method method;
    method.groups = {{"Reference", {io::Number::integral(10), io::Number::integral(20)}},
                     {"isoGDGTs", {io::Number::integral(20), io::Number::integral(35)}}};
    method.compounds = {{"Standard", "Reference", "744", 15.0, 0.25},
                        {"GDGT-0", "isoGDGTs", "1302", 25.0, 0.25},
                        {"GDGT-1", "isoGDGTs", "1300", 27.0, 0.25},
                        {"GDGT-1b", "isoGDGTs", "1300", 28.0, 0.25},
                        {"GDGT-2", "isoGDGTs", "1298", 30.0, 0.25}};
    return method;
}

}  // namespace elutra::integration::testing
