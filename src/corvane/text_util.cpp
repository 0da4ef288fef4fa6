/*
 * Small text helpers that work byte by byte on string views, with owned strings as results.
 */
#include "corvane/text_util.hpp"

#include <charconv>
#include <optional>

#include "io/error.hpp"
#include "io/text.hpp"

namespace elutra::corvane {

std::vector<std::string> split_lines(std::string_view text) {
    const auto lines = io::split_lines(text);
    return {lines.begin(), lines.end()};
}

std::string ascii_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // NUL and every byte of 0x80 or above are dropped one by one, so a multibyte UTF-8
        // character vanishes whole.
        if (byte != 0 && byte < 0x80) {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> split_text(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The search resumes after the separator just found; "a,,b" split at "," gives "a", "" and
    // "b".
    for (auto at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    // The text after the last separator is always added, so a text without one comes back as a
    // single piece.
    pieces.emplace_back(text.substr(start));
    return pieces;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }


std::optional<long long> parse_integer(std::string_view text) {
    text = io::trim(text);
    // from_chars does not accept a leading '+', so it is removed first; "+" alone then fails as
    // empty text.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Fails on empty text, on a value outside long long, and on anything after the digits, such as
    // "12abc".
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace elutra::corvane
