/*
 * Prepares samples on worker threads and hands them out in index order. Workers claim the next
 * index under the mutex, prepare it without the lock and store the outcome in _done. next() waits
 * for index _taken, removes it and wakes the workers. A worker starts an index only while _next <
 * _taken + _ahead.
 */
#include "integration/sample_feed.hpp"

#include <algorithm>
#include <utility>

#include "io/ordered_pool.hpp"
#include "io/thread_priority.hpp"

namespace elutra::integration {

SampleFeed::SampleFeed(std::size_t count, Prepare prepare, std::size_t workers, std::size_t ahead)
    : _count(count), _ahead(std::max<std::size_t>(ahead, 1)), _prepare(std::move(prepare)) {
    // There are never more threads than samples, so a count of 0 starts none.
    const std::size_t threads = std::min(count, workers != 0 ? workers : io::core_count());
    _workers.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        _workers.emplace_back([this] {
            io::run_in_background();  // the GUI thread draws the figures, and must never wait for a core
            work();
        });
    }
}

SampleFeed::~SampleFeed() {
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    _workers.clear();  // joins
}

void SampleFeed::work() {
    std::unique_lock lock(_mutex);
    while (true) {
        // With ahead 4 and _taken 2, indices up to 5 may start.
        _changed.wait(lock, [this] { return _stopping || _next == _count || _next < _taken + _ahead; });
        if (_stopping || _next == _count) return;
        const std::size_t index = _next++;
        lock.unlock();
        Outcome outcome;
        try {
            outcome.sample = _prepare(index);
        } catch (...) {
            // The exception is stored, so next() rethrows it on the caller's thread when that
            // index's turn comes.
            outcome.error = std::current_exception();
        }
        lock.lock();
        _done.emplace(index, std::move(outcome));
        _changed.notify_all();
    }
}

PreparedSample SampleFeed::next() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _done.contains(_taken); });
    auto found = _done.find(_taken);
    Outcome outcome = std::move(found->second);
    _done.erase(found);
    ++_taken;
    lock.unlock();
    _changed.notify_all();  // room for one more sample ahead
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(*outcome.sample);
}

}  // namespace elutra::integration
