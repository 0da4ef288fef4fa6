#pragma once
// One documented table per workflow's parameter set: for every setting its name, its field in the
// settings struct (which gives the type and, through a default-constructed struct, the default),
// its range, unit and help, and how the command line, the configuration dialog and the summary name
// it. Everything that lists or checks settings reads this table instead of naming them again.
//
//   PeakParameters parameters;
//   parameters.peak_prominence = 5.0;
//   checked(parameters);
//   for (const auto& p : peak_parameter_table()) std::cout << p.name << ": " << value_text(parameters, p);

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "io/error.hpp"
#include "io/number_text.hpp"
#include "model/closed_sets.hpp"

namespace elutra::model {

// How a parameter shows on screens and on the command line; an empty text leaves it out there.
struct Presentation {
    std::string_view option;   // command line, e.g. "--smoothing-window"
    std::string_view label;    // configuration dialog, e.g. "Smoothing Window"
    std::string_view summary;  // configuration summary line, e.g. "Smoothing window"
    int row = -1;              // place in the dialog's settings grid (-1: not in the grid)
    int column = -1;
    double step = 1.0;             // spin box step
    int decimals = 0;              // spin box decimals (reals)
    std::string_view absent_text;  // optional reals: what the dialog and the summary show when absent
    // Optional reals: the dialog's spin box stands at `minimum` for "absent", and a value is taken
    // as given from `present_from` on.
    double present_from = 0.0;
};

template <class Settings>
struct Parameter {
    using Field =
        std::variant<long Settings::*, double Settings::*, std::optional<double> Settings::*, bool Settings::*>;

    std::string_view name;  // the field's name
    Field field;
    double minimum = -std::numeric_limits<double>::infinity();  // flags ignore the range
    double maximum = std::numeric_limits<double>::infinity();
    std::string_view unit;  // empty: a pure number or count
    std::string_view help;
    Presentation shown;
};

// A setting that takes one member of a closed set (closed_sets.hpp); its texts are the set's own.
template <class Settings>
struct ChoiceParameter {
    using Field = std::variant<FitMode Settings::*, SelectionMethod Settings::*>;

    std::string_view name;  // the field's name
    Field field;
    std::string_view help;
    std::string_view option;  // command line, e.g. "--fit-mode"
};

// The row of the parameter with that field name; KeyError when the table has none.
template <class Settings>
const Parameter<Settings>& parameter_named(std::span<const Parameter<Settings>> table, std::string_view name) {
    for (const auto& parameter : table) {
        if (parameter.name == name) return parameter;
    }
    throw KeyError("No setting is named '" + std::string(name) + "'.");
}

// The help with its unit, for tooltips and option help: "Minimum prominence of a detected peak [signal units]".
template <class Settings>
std::string described_help(const Parameter<Settings>& parameter) {
    std::string help(parameter.help);
    if (!parameter.unit.empty()) help += " [" + std::string(parameter.unit) + "]";
    return help;
}

// "integer", "real", "optional real" or "flag".
template <class Settings>
std::string_view type_name(const Parameter<Settings>& parameter) {
    static constexpr std::string_view names[] = {"integer", "real", "optional real", "flag"};
    return names[parameter.field.index()];
}

// GCC 12 takes the member-pointer alternatives a small settings struct never holds (a long read
// from a one-flag struct) for accesses past its end; no visit of a table takes them. Code that
// visits a table's fields sits between these two.
#if defined(__GNUC__) && !defined(__clang__)
#define ELUTRA_BEGIN_FIELD_VISITS                                          \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Warray-bounds\"") \
        _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")                     \
            _Pragma("GCC diagnostic ignored \"-Wstringop-overflow\"")
#define ELUTRA_END_FIELD_VISITS _Pragma("GCC diagnostic pop")
#else
#define ELUTRA_BEGIN_FIELD_VISITS
#define ELUTRA_END_FIELD_VISITS
#endif

ELUTRA_BEGIN_FIELD_VISITS

// The parameter's value as a number (flags 0 or 1); absent optional values give NaN.
template <class Settings>
double numeric_value(const Settings& settings, const Parameter<Settings>& parameter) {
    return std::visit(
        [&](auto member) -> double {
            const auto& value = settings.*member;
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<double>>) {
                return value ? *value : std::numeric_limits<double>::quiet_NaN();
            } else {
                return static_cast<double>(value);
            }
        },
        parameter.field);
}

// The value as the summary and the README print it: "9", "2.0", "true", or the absent text.
template <class Settings>
std::string value_text(const Settings& settings, const Parameter<Settings>& parameter) {
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = settings.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>) {
                return value ? "true" : "false";
            } else if constexpr (std::is_same_v<Value, long>) {
                return std::to_string(value);
            } else if constexpr (std::is_same_v<Value, double>) {
                return io::format_double(value);
            } else {
                return value ? io::format_double(*value) : std::string(parameter.shown.absent_text);
            }
        },
        parameter.field);
}

// ValueError "{name} must be between {minimum} and {maximum}, not {value}." for the first value out of
// its range; absent optional values and flags always pass.
template <class Settings>
void check_parameters(const Settings& settings, std::span<const Parameter<Settings>> table) {
    for (const auto& parameter : table) {
        const double value = numeric_value(settings, parameter);
        if (std::isnan(value) && std::holds_alternative<std::optional<double> Settings::*>(parameter.field)) continue;
        if (!(parameter.minimum <= value && value <= parameter.maximum)) {
            throw ValueError(std::string(parameter.name) + " must be between " + io::format_double(parameter.minimum) +
                             " and " + io::format_double(parameter.maximum) + ", not " +
                             value_text(settings, parameter) + ".");
        }
    }
}

ELUTRA_END_FIELD_VISITS

// The README's table of one parameter set: name, type, default, range, unit and help.
template <class Settings>
std::string markdown_table(std::span<const Parameter<Settings>> table) {
    const Settings defaults{};
    std::string text =
        "| Setting | Option | Type | Default | Range | Unit | Meaning |\n|---|---|---|---|---|---|---|\n";
    for (const auto& p : table) {
        std::string range;
        if (std::holds_alternative<long Settings::*>(p.field)) {
            range =
                std::to_string(static_cast<long>(p.minimum)) + " to " + std::to_string(static_cast<long>(p.maximum));
        } else if (!std::holds_alternative<bool Settings::*>(p.field)) {
            range = io::format_double(p.minimum) + " to " + io::format_double(p.maximum);
        }
        text += "| `" + std::string(p.name) + "` | " +
                (p.shown.option.empty() ? "" : "`" + std::string(p.shown.option) + "`") + " | " +
                std::string(type_name(p)) + " | " + value_text(defaults, p) + " | " + range + " | " +
                std::string(p.unit) + " | " + std::string(p.help) + " |\n";
    }
    return text;
}

// The same table's rows for closed-set settings: type "choice", range the accepted texts.
template <class Settings>
std::string markdown_rows(std::span<const ChoiceParameter<Settings>> choices) {
    const Settings defaults{};
    std::string text;
    for (const auto& c : choices) {
        std::visit(
            [&](auto member) {
                using Enum = std::decay_t<decltype(defaults.*member)>;
                text += "| `" + std::string(c.name) + "` | `" + std::string(c.option) + "` | choice | " +
                        std::string(to_text(defaults.*member)) + " | " + accepted_texts<Enum>() + " |  | " +
                        std::string(c.help) + " |\n";
            },
            c.field);
    }
    return text;
}

}  // namespace elutra::model
