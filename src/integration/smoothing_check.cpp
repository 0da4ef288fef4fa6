/*
 * Checks that the smoothing window exceeds the smoothing factor and, while it does not, asks on
 * the console for both numbers again, then echoes the accepted pair. Prompts go through
 * prompt_line, so closed input leaves the loop by EndOfInput.
 */
#include "integration/smoothing_check.hpp"

#include <optional>
#include <string_view>

#include "integration/console_answers.hpp"
#include "io/console.hpp"

namespace elutra::integration {
namespace {

// Asks for one integer; prints the complaint and gives nothing when the answer is not one.
std::optional<int> ask_integer(std::string_view name, std::istream& in, std::ostream& out) {
    const std::string prompt = "Enter revised value for " + std::string(name) + ": ";
    const auto value = parse_integer_answer(io::prompt_line(prompt, in, out));
    if (!value) {
        out << "Invalid input for " << name << ". Please enter a valid integer.\n";
    }
    return value;
}

}  // namespace

SmoothingSettings smoothing_check(long smoothing_window, long smoothing_factor, std::istream& in, std::ostream& out) {
    // Example: window 5 with factor 5 fails, and answering 7 then 3 gives 7 > 3, which ends the
    // loop.
    while (smoothing_window <= smoothing_factor) {
        out << "\nError: The smoothing window must be at least 1 higher than the smoothing factor.\n";
        const auto window = ask_integer("smoothing_window", in, out);
        if (!window) {
            continue;
        }
        smoothing_window = *window;
        const auto factor = ask_integer("smoothing_factor", in, out);
        // An invalid factor keeps the new window and the old factor, and if that pair already
        // passes, the loop ends without asking again.
        if (!factor) {
            continue;
        }
        smoothing_factor = *factor;
        if (smoothing_window <= smoothing_factor) {
            out << "The smoothing window must still be at least 1 higher than the smoothing factor. "
                   "Please try again.\n";
        }
    }
    out << "\nValidated Inputs:\nSmoothing Window: " << smoothing_window << "\nSmoothing Factor: " << smoothing_factor
        << '\n'
        << std::flush;
    return {smoothing_window, smoothing_factor};
}

}  // namespace elutra::integration
