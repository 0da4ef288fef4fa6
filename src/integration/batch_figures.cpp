#include "integration/batch_figures.hpp"

#include <algorithm>
#include <utility>

#include "figure/figure.hpp"
#include "io/ordered_pool.hpp"

namespace elutra::integration {

BatchFigures::BatchFigures(std::size_t workers, std::size_t capacity) : _capacity(std::max<std::size_t>(capacity, 1)) {
    const std::size_t count = workers != 0 ? workers : io::core_count();
    _workers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) _workers.emplace_back([this] { work(); });
}

BatchFigures::~BatchFigures() {
    {
        const std::lock_guard lock(_mutex);
        _closing = true;
    }
    _changed.notify_all();
    _workers.clear();  // joins once the queue is empty
}

void BatchFigures::rethrow_failure() const {
    if (_failure) std::rethrow_exception(_failure);
}

void BatchFigures::submit(QImage image, std::filesystem::path path) { enqueue({std::move(image), std::move(path), {}}); }

void BatchFigures::submit_task(std::function<void()> write) { enqueue({{}, {}, std::move(write)}); }

void BatchFigures::enqueue(Job job) {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _waiting.size() < _capacity || _failure; });
    rethrow_failure();
    _waiting.push_back(std::move(job));
    lock.unlock();
    _changed.notify_all();
}

void BatchFigures::wait() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return (_waiting.empty() && _writing == 0) || _failure; });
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
        if (_waiting.empty()) return;  // closing, and nothing left to write
        Job job = std::move(_waiting.front());
        _waiting.pop_front();
        ++_writing;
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
        if (!job.image.isNull() && _spare.size() < _capacity) _spare.push_back(std::move(job.image));
        --_writing;
        if (failure && !_failure) _failure = failure;
        _changed.notify_all();
    }
}

}  // namespace elutra::integration
