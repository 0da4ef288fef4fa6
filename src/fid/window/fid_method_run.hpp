#pragma once
// An FID method applied to a folder: the automatic run against the method's labels and times, with
// the method's settings and no window, and beside FID_output.json a record of how it was made:
//   "Elutra output/method_runs.json"  one entry per method run: the method's path and hash,
//                                     Elutra's version, the date and, per sample and label, the
//                                     model, its fit residual (RMS), the areas and the flags

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "model/method.hpp"

namespace elutra::fid {

// Called before each sample: its number (from 1), the count and its name. May throw Cancelled to
// stop the run there.
using FidSampleProgress = std::function<void(std::size_t, std::size_t, const std::string&)>;

// True when every sample of the folder holds results. Errors of the run pass through (samples saved
// before stay saved, and the run's entry says it stopped); ValueError for a method of another mode.
bool run_fid_method(const model::Method& method, const model::MethodStamp& stamp, const std::filesystem::path& folder,
                    std::ostream& out = std::cout, FidSampleProgress on_sample = {});

}  // namespace elutra::fid
