/*
 * Tests run_in_order, which runs a count of indexed tasks on a given number of threads and returns
 * their results in index order. Latches, atomics and sleeps force tasks to finish out of order,
 * make one failure happen while another task is still running, and show which tasks start after a
 * failure.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

#include "io/ordered_pool.hpp"
#include "io/error.hpp"

namespace elutra::io {
namespace {

using namespace std::chrono_literals;

TEST(OrderedPool, ReturnsResultsInTaskOrderWhenLaterTasksFinishFirst) {
    std::latch later_done(3);
    // Four tasks run on four threads. Task 0 waits until the other three have counted down, so it
    // finishes last, yet the results must still come back in index order.
    const auto results = run_in_order<std::string>(4, 4, [&](std::size_t index) {
        if (index == 0) {
            later_done.wait();  // the first task finishes last
        } else {
            later_done.count_down();
        }
        return "task " + std::to_string(index);
    });
    EXPECT_EQ(results, (std::vector<std::string>{"task 0", "task 1", "task 2", "task 3"}));
    // A count of zero gives an empty vector.
    EXPECT_TRUE(run_in_order<int>(0, 4, [](std::size_t) { return 1; }).empty());
}

TEST(OrderedPool, RaisesTheFirstFailureInTaskOrderAfterRunningTasksFinish) {
    std::latch third_started(1);
    std::atomic<bool> fifth_failed{false};
    std::atomic<bool> fourth_finished{false};
    // Task 4 fails first in time, and task 2 fails later but comes earlier in index order, while
    // task 3 is still running. The pool must wait for task 3 and then raise task 2's error, not
    // the first error that happened.
    try {
        (void)run_in_order<int>(5, 4, [&](std::size_t index) -> int {
            switch (index) {
                case 2:
                    third_started.count_down();
                    while (!fifth_failed) {
                        std::this_thread::sleep_for(1ms);
                    }
                    throw ValueError("third");
                case 3:
                    third_started.wait();
                    // The sleep keeps task 3 running well after the failures, so fourth_finished
                    // shows whether the pool waited for it.
                    std::this_thread::sleep_for(100ms);
                    fourth_finished = true;
                    return 3;
                case 4:
                    fifth_failed = true;
                    throw ValueError("fifth");
                default:
                    return static_cast<int>(index);
            }
        });
        FAIL() << "no error raised";
    } catch (const ValueError& error) {
        EXPECT_STREQ(error.what(), "third");
        EXPECT_TRUE(fourth_finished) << "raised before a running task finished";
    }
}

TEST(OrderedPool, CancelsTasksThatHaveNotStarted) {
    std::atomic<int> started{0};
    const auto failing = [&](std::size_t index) -> int {
        ++started;
        if (index == 2) {
            throw Cancelled();  // not a std::exception: passes through unchanged
        }
        return 0;
    };
    // With one thread the tasks run one at a time. Once task 2 throws, tasks 3 to 5 never start,
    // so exactly three starts are counted.
    EXPECT_THROW((void)run_in_order<int>(6, 1, failing), Cancelled);
    EXPECT_EQ(started, 3);
}

}  // namespace
}  // namespace elutra::io
