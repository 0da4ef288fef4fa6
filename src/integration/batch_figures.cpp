/*
 * Runs a pool of worker threads that write queued PNG images and arbitrary write tasks, while the
 * submitting thread blocks only when the queue is full. Each job gets a sequence number and stays
 * in _unwritten until a worker finishes it, so wait(count) can tell when every job numbered below
 * count is done, even while later ones remain. One mutex guards all state, and one condition
 * variable signals every change: room in the queue, a finished job, a failure or closing. The
 * first error from any job is kept and rethrown by each later enqueue and wait.
 */
#include "integration/batch_figures.hpp"

#include <algorithm>
#include <utility>

#include "figure/figure.hpp"
#include "io/ordered_pool.hpp"
#include "io/thread_priority.hpp"

namespace elutra::integration {

// A capacity of at least 1 ensures enqueue's wait can end. Zero workers means one per core.
BatchFigures::BatchFigures(std::size_t workers, std::size_t capacity) : _capacity(std::max<std::size_t>(capacity, 1)) {
    const std::size_t count = workers != 0 ? workers : io::core_count();
    _workers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        _workers.emplace_back([this] {
            io::run_in_background();  // the GUI thread draws the next figures, and must never wait for a core
            work();
        });
    }
}

BatchFigures::~BatchFigures() {
    {
        const std::lock_guard lock(_mutex);
        _closing = true;
    }
    _changed.notify_all();
    // Each jthread joins when destroyed, and workers return only once _waiting is empty, so queued
    // jobs are still written. A failure at this point is not rethrown.
    _workers.clear();  // joins once the queue is empty
}

void BatchFigures::rethrow_failure() const {
    if (_failure) std::rethrow_exception(_failure);
}

void BatchFigures::submit(QImage image, std::filesystem::path path) {
    enqueue({.image = std::move(image), .path = std::move(path)});
}

void BatchFigures::submit_task(std::function<void()> write) { enqueue({.write = std::move(write)}); }

void BatchFigures::enqueue(Job job) {
    std::unique_lock lock(_mutex);
    // Waits while the queue is full, unless a failure exists; in that case the error is thrown and
    // the job is never queued.
    _changed.wait(lock, [this] { return _waiting.size() < _capacity || _failure; });
    rethrow_failure();
    job.number = _handed_over++;
    _unwritten.insert(job.number);
    _waiting.push_back(std::move(job));
    lock.unlock();
    _changed.notify_all();
}

void BatchFigures::wait() { wait(handed_over()); }

std::size_t BatchFigures::handed_over() {
    const std::lock_guard lock(_mutex);
    return _handed_over;
}

void BatchFigures::wait(std::size_t count) {
    std::unique_lock lock(_mutex);
    // _unwritten is ordered, so begin() is the oldest unfinished job. With count 5 and {5, 6}
    // unwritten, jobs 0 to 4 are done and the call returns.
    _changed.wait(lock, [this, count] { return _unwritten.empty() || *_unwritten.begin() >= count || _failure; });
    rethrow_failure();
}

QImage BatchFigures::spare_image() {
    const std::lock_guard lock(_mutex);
    if (_spare.empty()) return {};
    QImage image = std::move(_spare.back());
    _spare.pop_back();
    return image;
}

void BatchFigures::work() {
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [this] { return !_waiting.empty() || _closing; });
        // The predicate held with an empty queue, so the pool is closing.
        if (_waiting.empty()) return;  // closing, and nothing left to write
        Job job = std::move(_waiting.front());
        _waiting.pop_front();
        // The lock is released while the file is written, so other workers and enqueue can proceed
        // in parallel.
        lock.unlock();
        _changed.notify_all();  // room for the next image
        std::exception_ptr failure;
        try {
            if (job.write) {
                job.write();
            } else {
                figure::write_png(job.image, job.path);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // Written images are kept for spare_image, up to the capacity; task jobs have a null image
        // and are skipped.
        if (!job.image.isNull() && _spare.size() < _capacity) _spare.push_back(std::move(job.image));
        _unwritten.erase(job.number);
        // Only the first failure is kept.
        if (failure && !_failure) _failure = failure;
        _changed.notify_all();
    }
}

}  // namespace elutra::integration
