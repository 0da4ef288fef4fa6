// A background thread gives way to the thread the user waits on: its own priority drops, the
// program's other threads keep theirs.

#include <gtest/gtest.h>

#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "io/thread_priority.hpp"

namespace elutra::io {
namespace {

int own_nice_value() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

TEST(ThreadPriority, RunInBackgroundLowersOnlyTheCallingThread) {
    const int before = own_nice_value();
    int background = before;
    int started_by_background = before;
    std::thread([&] {
        run_in_background();
        background = own_nice_value();
        std::thread([&] { started_by_background = own_nice_value(); }).join();
    }).join();
    EXPECT_EQ(background, std::min(before + 10, 19));
    EXPECT_EQ(started_by_background, background);  // its helpers stay in the background too
    EXPECT_EQ(own_nice_value(), before);
}

}  // namespace
}  // namespace elutra::io
