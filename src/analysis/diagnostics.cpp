/*
 * Turns named diagnostic fields into one JSON object on a single line after the prefix, then
 * writes that line to a stream. format_fields writes the head fields and then the caller's fields.
 * append_value picks the writer for each field by its variant alternative: number, string or list.
 * format_or_fallback turns any exception into a fixed fallback line, so _fmt, _dbg and _err never
 * throw. _err passes "level": "ERROR" as the head, and _dbg writes only in debug mode.
 */
#include "analysis/diagnostics.hpp"

#include <cmath>
#include <iostream>
#include <type_traits>

#include <rapidjson/encodings.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "io/number_text.hpp"

namespace elutra::analysis {
namespace {

// NaN and infinities become bare tokens that strict JSON lacks; finite values go through
// io::append_double.
void append_number(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
    } else {
        io::append_double(out, value);
    }
}

// RapidJSON escapes the text; its ASCII target encoding turns non-ASCII into \u escapes.
void append_string(std::string& out, std::string_view text) {
    rapidjson::GenericStringBuffer<rapidjson::ASCII<>> buffer;
    rapidjson::Writer<decltype(buffer), rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
    // A false return becomes an exception, so format_or_fallback replaces the whole line instead
    // of emitting half an object.
    if (!writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()))) {
        throw std::runtime_error("text cannot be written as JSON");
    }
    out.append(buffer.GetString(), buffer.GetSize());
}

template <typename T>
void append_list(std::string& out, const std::vector<T>& values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        // Doubles reuse append_number, so a NaN inside a list is also a bare token; positions are
        // written whole by std::to_string, e.g. [3, 7].
        if constexpr (std::is_same_v<T, double>) {
            append_number(out, values[i]);
        } else {
            out += std::to_string(values[i]);
        }
    }
    out += ']';
}

void append_value(std::string& out, const DiagnosticValue& value) {
    std::visit(
        [&out](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, double>) {
                append_number(out, v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                append_string(out, v);
            } else {
                // The remaining alternatives are the two vector types, both handled by
                // append_list.
                append_list(out, v);
            }
        },
        value.storage());
}

std::string format_fields(DiagnosticFields head, DiagnosticFields fields) {
    std::string out(diagnostic_prefix);
    out += '{';
    // first spans both groups, so an empty head adds no leading separator.
    bool first = true;
    for (const auto group : {head, fields}) {
        for (const auto& [name, value] : group) {
            if (!first) {
                out += ", ";
            }
            first = false;
            append_string(out, name);
            out += ": ";
            append_value(out, value);
        }
    }
    out += '}';
    return out;
}

std::string format_or_fallback(DiagnosticFields head, DiagnosticFields fields) noexcept {
    try {
        return format_fields(head, fields);
    } catch (...) {
        return std::string(diagnostic_prefix) + "<logging failed>";
    }
}

}  // namespace

std::string _fmt(DiagnosticFields fields) noexcept { return format_or_fallback({}, fields); }

// A null stream falls back to std::cerr, so _stream is never null when write dereferences it.
Diagnostics::Diagnostics(bool debug, std::ostream* stream)
    : _debug(debug), _stream(stream != nullptr ? stream : &std::cerr) {}

void Diagnostics::_dbg(DiagnosticFields fields) const noexcept {
    if (_debug) {
        write(format_or_fallback({}, fields));
    }
}

void Diagnostics::_err(DiagnosticFields fields) const noexcept {
    write(format_or_fallback({{"level", "ERROR"}}, fields));
}

void Diagnostics::write(const std::string& line) const noexcept {
    try {
        *_stream << line << '\n' << std::flush;
    } catch (...) {
        // A diagnostic must never end a selection; a broken stream only loses the line.
    }
}

}  // namespace elutra::analysis
