#pragma once
// The audit a batch run leaves beside the usual outputs, so every output says how it was made:
//   Output_Elutra/method_runs.json          one entry per batch run: the method's path and SHA-256,
//                                            Elutra's version, the date, every sample's status
//   Output_Elutra/Audit/{sample name}.json  the same stamp and, per compound, its status, model,
//                                            area, time, fit parameters and flags

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "integration/batch_analysis.hpp"
#include "integration/hplc_integration.hpp"
#include "model/method.hpp"

namespace elutra::integration {

// Where a batch run stands once a sample's figures, record and audit are saved (its results row
// follows at once).
struct BatchProgress {
    std::size_t done = 0;   // samples of this run saved, this one included
    std::size_t total = 0;  // samples this run integrates (those already in the results table skipped)
    std::string sample_name;
};

// "Sample 2 of 40: S07 saved", the line a log shows for each saved sample.
std::string saved_sample_line(const BatchProgress& progress);

struct BatchOptions {
    model::MethodStamp stamp;  // what every output records of the method
    std::ostream* out = &std::cout;
    // Called on the calling thread after each sample; may throw elutra::Cancelled to stop the run
    // (the sample's row is then not written, so a rerun integrates it again). Empty: a progress bar
    // on `out`.
    std::function<void(const BatchProgress&)> progress;
};

struct BatchSample {
    std::string sample_name;
    std::vector<std::string> not_found;
    std::string failure;  // not empty: a group could not be analysed; its cells stay empty
};

// "sha256:" and the file's SHA-256 in lower-case hex; FileNotFound when it cannot be read.
std::string file_hash(const std::filesystem::path& path);
// The stamp of a method file for a run starting now.
model::MethodStamp method_stamp(const std::filesystem::path& method_path, const std::string& elutra_version);

// Collects what the analyses of a run did, group by group, and writes a sample's file once the
// driver has moved on to the next sample (by then its row and record are saved).
class BatchAudit {
public:
    BatchAudit(const model::Method& method, const BatchOptions& options, std::filesystem::path output_folder)
        : _method(method), _options(options), _output_folder(std::move(output_folder)) {}

    // Called before each group's analysis.
    void begin_group(const RunProgress& progress);
    void add(GroupAudit group) { _pending.push_back({_group_name, std::move(group)}); }
    // Writes the file of the sample whose groups were added last.
    void flush_sample();

    struct NamedGroupAudit {
        std::string group_name;
        GroupAudit audit;
    };
    struct SampleAudit {
        BatchSample sample;
        std::vector<NamedGroupAudit> groups;
    };
    // flush_sample in steps, for a run that writes files in the background: takes the sample whose
    // groups were added last, writes its file (on any thread: it reads only what the run does not
    // change), and counts it as saved once its row is due.
    [[nodiscard]] SampleAudit take_sample();
    void write_sample_file(const SampleAudit& sample) const;
    void count_saved(BatchSample sample) { _samples.push_back(std::move(sample)); }
    // Adds this run to the folder's list of method runs.
    void write_run(bool stopped) const;

    [[nodiscard]] const std::vector<BatchSample>& samples() const { return _samples; }

private:
    [[nodiscard]] io::JsonValue group_json(const GroupAudit& group, io::JsonAllocator& allocator) const;
    [[nodiscard]] double expected_rt(const std::string& compound) const;

    const model::Method& _method;
    const BatchOptions& _options;
    std::filesystem::path _output_folder;
    std::string _group_name;
    std::vector<NamedGroupAudit> _pending;
    std::vector<BatchSample> _samples;
};

}  // namespace elutra::integration
