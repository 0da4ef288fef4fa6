#pragma once
// Background threads that must not take the core of the thread the user waits on.

namespace elutra::io {

// Lowers the calling thread's scheduling priority below the one it was started with (its own nice
// value on Linux; elsewhere nothing): it runs whenever a core is free, but a thread of the program's
// priority that wants a core gets it. Cannot be undone by the thread; call it first thing in a thread
// made for the purpose. Threads it starts later inherit the lower priority.
void run_in_background();

}  // namespace elutra::io
