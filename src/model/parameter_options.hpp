#pragma once
// Command-line options made from a parameter table: one option per parameter that names one, with
// the table's help, unit, default and range. A flag whose default is on gets a "--no-" twin that
// turns it off. The values land in the settings struct given; check it once after parsing.
//
//   PeakParameters parameters;
//   add_parameter_options(*sub, parameters, peak_parameter_table());

#include <span>
#include <string>

#include <CLI/CLI.hpp>

#include "model/parameter_table.hpp"

namespace elutra::model {

ELUTRA_BEGIN_FIELD_VISITS

template <class Settings>
void add_parameter_options(CLI::App& app, Settings& settings, std::span<const Parameter<Settings>> table) {
    for (const auto& parameter : table) {
        if (parameter.shown.option.empty()) continue;
        const std::string name(parameter.shown.option);
        std::visit(
            [&](auto member) {
                auto& value = settings.*member;
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, bool>) {
                    const std::string names = value ? name + ",!--no-" + name.substr(2) : name;
                    app.add_flag(names, value, described_help(parameter));
                } else {
                    CLI::Option* option = app.add_option(name, value, described_help(parameter));
                    option->check(CLI::Range(parameter.minimum, parameter.maximum));
                    if constexpr (std::is_same_v<Value, std::optional<double>>) {
                        option->default_str(std::string(parameter.shown.absent_text));
                    } else {
                        option->capture_default_str();
                    }
                }
            },
            parameter.field);
    }
}

// One option per closed-set setting, checked against the set's texts and read with from_text.
template <class Settings>
void add_choice_options(CLI::App& app, Settings& settings, std::span<const ChoiceParameter<Settings>> choices) {
    for (const auto& choice : choices) {
        std::visit(
            [&](auto member) {
                auto& value = settings.*member;
                using Enum = std::decay_t<decltype(value)>;
                app.add_option_function<std::string>(
                       std::string(choice.option), [&value](const std::string& text) { value = from_text<Enum>(text); },
                       std::string(choice.help))
                    ->check(CLI::IsMember(all_texts<Enum>()))
                    ->default_str(std::string(to_text(value)));
            },
            choice.field);
    }
}

ELUTRA_END_FIELD_VISITS

}  // namespace elutra::model
