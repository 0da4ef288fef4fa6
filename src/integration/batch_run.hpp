#pragma once
// A batch run of an HPLC or General method: the interactive driver over a whole folder with every
// sample treated as a later sample of a run whose reference picks are the method's, so nothing
// waits for a person. It writes the same results table, records and figures as an interactive run,
// and beside them an audit of how each output was made (batch_audit.hpp).
//
//   const model::Method method = model::load_method("m.json");
//   const BatchResult result = integrate_with_method(method, "/data/run1", {.stamp = method_stamp("m.json", "1.0")});
//   return result.complete() ? 0 : 1;

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "integration/batch_audit.hpp"
#include "integration/hplc_integration.hpp"
#include "model/method.hpp"

namespace elutra::integration {

struct BatchResult {
    HplcIntegrationResult run;
    std::vector<BatchSample> samples;  // the samples integrated by this run, in order

    // Every sample of the folder is integrated (now or before) and none failed.
    [[nodiscard]] bool complete() const;
};

// ValueError for an FID method (those run through the FID workflow). Errors of the folder, the
// import and the normalization end the run before any sample, as in an interactive run; a sample
// whose analysis fails gets a row of empty cells and its reason in the audit, and the run goes on.
// Samples already in the results table are skipped, so a stopped batch resumes where it stopped.
BatchResult integrate_with_method(const model::Method& method, const std::string& folder, const BatchOptions& options);

}  // namespace elutra::integration
