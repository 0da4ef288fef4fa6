#pragma once
// "FID_output.json" kept up to date sample by sample at a cost that does not grow with the file.
// The file is indexed once when opened: where each sample's entry lies and what it holds, without
// its raw data. A new sample's entry is then written in place just before the file's closing part
// (the end of "Samples" and "Integration Metadata") instead of rewriting the whole file, so a
// folder of N runs costs N entries, not N files. The bytes are those save_json writes for the same
// content, and the file is valid JSON again as soon as each save returns.
//
// Order of an in-place save: the closing part goes first to where the file will end, then the
// entry over the old closing part. A run killed in between leaves the old document followed by
// loose bytes, or a partial entry followed by the closing part; opening the file repairs either.

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "fid/run_data.hpp"

namespace elutra::fid {

class ResultStore {
public:
    // Opens "FID_output.json" in output_folder when it exists. A file that ends in an unfinished
    // entry is cut back to its last whole sample, with a message on out naming the sample lost;
    // ParseError when the file is damaged otherwise.
    explicit ResultStore(const std::filesystem::path& output_folder, std::ostream& out = std::cout);

    [[nodiscard]] bool exists() const noexcept { return exists_; }

    // What the file holds, in file order, without raw data and without the vectors and matrices of
    // "Model Parameters": enough for the tables, the run records and the choice of what is left.
    [[nodiscard]] const RunData& summary() const noexcept { return summary_; }

    // The whole stored record of a sample the file holds (KeyError otherwise).
    [[nodiscard]] SampleRecord read(const std::string& name) const;

    // Stores the record as given, replacing an entry of the same name in place. The first sample
    // creates the file with meta as its "Integration Metadata"; later saves keep the file's.
    void put(const std::string& name, const SampleRecord& record, const std::optional<IntegrationMetadata>& meta);

private:
    // Byte range of one sample's value, from its '{' to just after its '}'.
    struct Extent {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };

    void open(std::ostream& out);
    void create(const std::string& name, const SampleRecord& record, const std::optional<IntegrationMetadata>& meta);
    void append(const std::string& name, const std::string& value_text);
    void replace(const std::string& name, const std::string& value_text);
    void add_to_summary(const std::string& name, SampleRecord record);

    std::filesystem::path file_;
    bool exists_ = false;
    RunData summary_;
    OrderedMap<Extent> extents_;   // where each sample of summary_ lies
    std::uint64_t insert_at_ = 0;  // where the next entry goes: after the last one's '}' or after "Samples" '{'
    std::string closing_;          // written after the last entry: the end of "Samples" and what follows
};

}  // namespace elutra::fid
