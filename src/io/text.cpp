/*
 * Splits, trims and repairs byte text, and turns UTF-16 files into UTF-8. utf8_sequence_length is
 * the one validity test: is_valid_utf8 walks the text with it, and repaired_utf8 keeps the
 * sequences it accepts while handing each other byte to a callback, which to_valid_utf8 fills with
 * the byte's Latin-1 character and drop_invalid_utf8 leaves empty. decode_text picks its
 * conversion by the byte-order mark.
 */
#include "io/text.hpp"

#include <cctype>

namespace elutra::io {
namespace {

// isspace on a negative char is undefined, so bytes from 0x80 up are cast to unsigned char first.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Length of the well-formed UTF-8 sequence at the start of text, or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text) {
    // text must not be empty, as the lead byte is read unchecked; both callers loop only while the
    // view is non-empty.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // allowed range of the second byte: excludes overlong forms,
    unsigned char high = 0xBF; // surrogates and values past U+10FFFF
    // Continuation bytes, 0xC0, 0xC1 and 0xF5 upward fall to the else. Only the second byte's
    // range depends on the lead: after 0xED it may reach 0x9F at most, so 0xED 0xA0, a surrogate,
    // is refused, and after 0xE0 it must be at least 0xA0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut short by the end of text counts as invalid, so its lead becomes a stray byte.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// The well-formed sequences of text, with on_stray_byte(out, byte) called for every other byte.
template <typename OnStrayByte>
std::string repaired_utf8(std::string_view text, OnStrayByte on_stray_byte) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        if (length > 0) {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        // Only one byte is passed over, so each continuation byte of a broken sequence is judged,
        // and handed on, by itself.
        on_stray_byte(out, static_cast<unsigned char>(text.front()));
        text.remove_prefix(1);
    }
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        // A Latin-1 byte such as 0xE9 becomes 0xC3 0xA9 here. The code point is not checked; the
        // callers pass only values below 0x110000.
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return big_endian ? (char32_t{first} << 8) | second : (char32_t{second} << 8) | first;
    };
    const auto is_high = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto is_low = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    std::string out;
    out.reserve(bytes.size() / 2);
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(2 * i);
        // The partner is read only when a unit follows. For 0xD83D then 0xDE00: 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600, and the low unit is skipped. A surrogate without its partner
        // matches neither branch and is dropped.
        if (is_high(u) && i + 1 < units && is_low(unit(2 * i + 2))) {
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(2 * i + 2) - 0xDC00));
            ++i;
        } else if (!is_high(u) && !is_low(u)) {
            append_utf8(out, u);
        }
    }
    return out;
}

}  // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') {
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        // A \r\n pair ends one line, not two, and a line end at the very end adds no empty line:
        // a\n\nb gives a, an empty line and b, while a\n gives a alone.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::vector<std::string> split_whitespace(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) {
            ++i;
        }
        // Text ending in white space leaves start at the end, so no empty token is added.
        if (i > start) {
            tokens.emplace_back(text.substr(start, i - start));
        }
    }
    return tokens;
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    return repaired_utf8(text, [](std::string& out, unsigned char latin1) { append_utf8(out, latin1); });
}

std::string drop_invalid_utf8(std::string_view text) {
    return repaired_utf8(text, [](std::string&, unsigned char) {});
}

std::string decode_text(std::string_view bytes) {
    // A UTF-8 mark is only cut off; neither the bytes after it nor text without a mark are checked
    // for valid UTF-8.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return std::string(bytes.substr(3));
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return utf16_to_utf8(bytes.substr(2), false);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return utf16_to_utf8(bytes.substr(2), true);
    }
    return std::string(bytes);
}

bool has_utf16_mark(std::string_view bytes) {
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

}  // namespace elutra::io
