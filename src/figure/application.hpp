#pragma once
// The Qt application that serves figure windows, and time-boxed event processing.

namespace elutra::figure {

// Makes sure a QApplication exists, creating one (kept for the rest of the process)
// when the caller has none. Throws Error when a non-widget application object exists,
// since windows cannot live in it.
void ensure_application();

// Serves window events for the given number of seconds, then returns. Pending redraws
// are done within that time. Zero or less processes what is pending and returns.
void process_events(double seconds);

}  // namespace elutra::figure
