#pragma once
// Samples read, aligned and prepared on worker threads a few ahead of the loop that integrates them,
// handed over in order: the loop's GUI-thread work overlaps the reading and the analysis of the
// next samples, and memory holds a few samples, not the folder.
//
//   SampleFeed feed(to_do.size(), [&](std::size_t i) { return prepare(to_do[i]); });
//   for (std::size_t i = 0; i < to_do.size(); ++i) integrate(feed.next());

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "input/sample_table.hpp"
#include "integration/group_analysis.hpp"

namespace elutra::integration {

// One sample ready for its turn: its aligned table and, per group, the rest of its analysis (empty
// when the run prepares nothing ahead: the run's own analysis then does all of it).
struct PreparedSample {
    input::SampleTable table;
    std::vector<GroupAnalysis> groups;
};

class SampleFeed {
public:
    using Prepare = std::function<PreparedSample(std::size_t index)>;

    // Calls prepare(0) ... prepare(count - 1) on `workers` threads (0: one per core), never more than
    // `ahead` samples beyond the one the loop takes next.
    SampleFeed(std::size_t count, Prepare prepare, std::size_t workers = 0, std::size_t ahead = 4);
    SampleFeed(const SampleFeed&) = delete;
    SampleFeed& operator=(const SampleFeed&) = delete;
    // Lets the samples in preparation finish and starts no other.
    ~SampleFeed();

    // The next sample in index order, once prepared; rethrows what its preparation threw.
    PreparedSample next();

private:
    struct Outcome {
        std::optional<PreparedSample> sample;
        std::exception_ptr error;
    };

    void work();

    std::size_t _count;
    std::size_t _ahead;
    Prepare _prepare;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::map<std::size_t, Outcome> _done;  // prepared, not yet taken
    std::size_t _next = 0;                 // the next index to prepare
    std::size_t _taken = 0;                // the next index to hand over
    bool _stopping = false;
    std::vector<std::jthread> _workers;  // last: they stop before the state they use goes
};

}  // namespace elutra::integration
