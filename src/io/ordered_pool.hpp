#pragma once
// Runs a batch of independent tasks on a few threads and hands the results back
// in task order.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace elutra::io {

// Threads worth starting for work that keeps a core busy: one per core, at least one.
inline std::size_t core_count() {
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

// Calls task(0) ... task(count - 1) on at most max_threads worker threads, starting
// the tasks in index order, and returns their results in index order.
//
// When a task fails, tasks not yet started are cancelled; running ones finish.
// Then the exception (of any type) of the first failing task in index order is
// rethrown and no result is returned: a later task that failed earlier in time
// does not mask it.
template <class Result, class Task>
std::vector<Result> run_in_order(std::size_t count, std::size_t max_threads, Task task) {
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
        bool done = false;
    };
    std::vector<Outcome> outcomes(count);  // not "slots": Qt defines that word
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t next = 0;
    bool stopping = false;

    auto work = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                const std::lock_guard lock(mutex);
                if (stopping || next == count) {
                    return;
                }
                index = next++;
            }
            std::optional<Result> value;
            std::exception_ptr error;
            try {
                value.emplace(task(index));
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex);
                outcomes[index].value = std::move(value);
                outcomes[index].error = error;
                outcomes[index].done = true;
                // Every earlier task has started already (tasks start in index order),
                // and no later one can change the outcome: start nothing more.
                stopping = stopping || error != nullptr;
            }
            finished.notify_all();
        }
    };

    std::vector<std::thread> workers;
    // Stops handing out tasks and joins the workers on every way out, including a
    // failure to start a thread.
    struct JoinOnExit {
        std::vector<std::thread>& workers;
        std::mutex& mutex;
        bool& stopping;
        ~JoinOnExit() {
            {
                const std::lock_guard lock(mutex);
                stopping = true;
            }
            for (auto& worker : workers) {
                worker.join();
            }
        }
    } join_on_exit{workers, mutex, stopping};

    const std::size_t thread_count = std::min(count, std::max<std::size_t>(max_threads, 1));
    workers.reserve(thread_count);
    for (std::size_t i = 0; i < thread_count; ++i) {
        workers.emplace_back(work);
    }

    std::vector<Result> results;
    results.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return outcomes[index].done; });
        if (outcomes[index].error) {
            const std::exception_ptr error = outcomes[index].error;
            lock.unlock();
            // join_on_exit cancels the pending tasks and waits for the running ones
            // before the error leaves this function.
            std::rethrow_exception(error);
        }
        results.push_back(std::move(*outcomes[index].value));
        outcomes[index].value.reset();
    }
    return results;
}

}  // namespace elutra::io
