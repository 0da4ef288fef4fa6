#pragma once
// One-line JSON diagnostics of the peak computations: "[Elutra DBG] " followed by the named values.

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace elutra::analysis {

// A value JSON can hold. Numbers, whole and boolean ones included, are kept as doubles, so a flag is
// written 1.0 and a sample position 7 is written 7.0; positions inside a list stay whole.
class DiagnosticValue {
public:
    using Storage =
        std::variant<double, std::string, std::vector<double>, std::vector<std::size_t>>;

    DiagnosticValue(double value) : _value(value) {}  // NOLINT(google-explicit-constructor)
    template <std::integral T>
    DiagnosticValue(T value) : _value(static_cast<double>(value)) {}  // NOLINT
    DiagnosticValue(const char* text) : _value(std::string(text)) {}  // NOLINT
    DiagnosticValue(std::string text) : _value(std::move(text)) {}    // NOLINT
    DiagnosticValue(std::string_view text) : _value(std::string(text)) {}  // NOLINT
    DiagnosticValue(std::pair<double, double> pair)  // NOLINT
        : _value(std::vector<double>{pair.first, pair.second}) {}
    DiagnosticValue(std::vector<double> values) : _value(std::move(values)) {}  // NOLINT
    DiagnosticValue(std::vector<std::size_t> positions) : _value(std::move(positions)) {}  // NOLINT

    [[nodiscard]] const Storage& storage() const { return _value; }

private:
    Storage _value;
};

using DiagnosticField = std::pair<std::string_view, DiagnosticValue>;
using DiagnosticFields = std::initializer_list<DiagnosticField>;

inline constexpr std::string_view diagnostic_prefix = "[Elutra DBG] ";

// "[Elutra DBG] " + the fields as one JSON object on one line: keys in the given order, separators
// ", " and ": ", non-ASCII escaped, NaN/Infinity as bare tokens. Never throws: a failure gives
// "[Elutra DBG] <logging failed>".
std::string _fmt(DiagnosticFields fields) noexcept;

// Writes diagnostic lines to a stream (the error stream unless a test injects another one).
// Debug lines only appear in debug mode; error lines always, with "level": "ERROR" first.
class Diagnostics {
public:
    explicit Diagnostics(bool debug = false, std::ostream* stream = nullptr);

    [[nodiscard]] bool debug() const { return _debug; }
    void _dbg(DiagnosticFields fields) const noexcept;
    void _err(DiagnosticFields fields) const noexcept;

private:
    void write(const std::string& line) const noexcept;

    bool _debug;
    std::ostream* _stream;
};

}  // namespace elutra::analysis
