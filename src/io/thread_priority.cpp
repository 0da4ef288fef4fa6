#include "io/thread_priority.hpp"

#ifdef __linux__
#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>
#endif

namespace elutra::io {

void run_in_background() {
#ifdef __linux__
    // Ten steps below the thread that made it: a weight of about a tenth, so a busy GUI thread keeps
    // nine tenths of a core it shares. Relative, so a program run at a raised priority keeps the order.
    constexpr int background_steps = 10;
    constexpr int lowest = 19;
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int own = getpriority(PRIO_PROCESS, thread);
    if (errno != 0) return;
    // Failing only leaves the thread at normal priority: slower for the user, not wrong.
    (void)setpriority(PRIO_PROCESS, thread, std::min(own + background_steps, lowest));
#endif
}

}  // namespace elutra::io
