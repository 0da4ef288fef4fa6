#pragma once
// The closed sets of choices that settings, files and the desktop name by text, each an enum
// with one table of texts. to_text gives the text files, JSON and messages hold; from_text reads
// it back and fails with a ValueError that lists the accepted texts, so a new member is one
// enumerator and one table row, and every switch over it is checked by the compiler.
//
//   const Mode mode = from_text<Mode>("General");   // Mode::general
//   to_text(SchemaType::single_channel);            // "single_channel"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/error.hpp"

namespace elutra::model {

// The integration workflow.
enum class Mode { hplc, fid, general };
// The layout of an integration folder.
enum class SchemaType { multi_channel, single_channel, fid_text };
// The Gaussian models the FID fit tries: one peak, the peak with its neighbours, or both.
enum class FitMode { single, multi, both };
// How a click in the FID identification window becomes a peak time.
enum class SelectionMethod { nearest, click };
// What the raw-data converter reads: Agilent .D directories or IC-MS text exports.
enum class DataType { hplc, ic_ms };

template <class Enum>
struct ClosedSet;

template <>
struct ClosedSet<Mode> {
    static constexpr std::string_view what = "mode";
    static constexpr std::array<std::pair<Mode, std::string_view>, 3> texts{
        {{Mode::hplc, "HPLC"}, {Mode::fid, "FID"}, {Mode::general, "General"}}};
};

template <>
struct ClosedSet<SchemaType> {
    static constexpr std::string_view what = "schema type";
    static constexpr std::array<std::pair<SchemaType, std::string_view>, 3> texts{
        {{SchemaType::multi_channel, "multi_channel"},
         {SchemaType::single_channel, "single_channel"},
         {SchemaType::fid_text, "fid_text"}}};
};

template <>
struct ClosedSet<FitMode> {
    static constexpr std::string_view what = "fit mode";
    static constexpr std::array<std::pair<FitMode, std::string_view>, 3> texts{
        {{FitMode::single, "single"}, {FitMode::multi, "multi"}, {FitMode::both, "both"}}};
};

template <>
struct ClosedSet<SelectionMethod> {
    static constexpr std::string_view what = "selection method";
    static constexpr std::array<std::pair<SelectionMethod, std::string_view>, 2> texts{
        {{SelectionMethod::nearest, "nearest"}, {SelectionMethod::click, "click"}}};
};

template <>
struct ClosedSet<DataType> {
    static constexpr std::string_view what = "data type";
    static constexpr std::array<std::pair<DataType, std::string_view>, 2> texts{
        {{DataType::hplc, "HPLC"}, {DataType::ic_ms, "IC MS"}}};
};

// Every member's text in table order, for a command-line check or a combo box.
template <class Enum>
std::vector<std::string> all_texts() {
    std::vector<std::string> texts;
    for (const auto& [member, text] : ClosedSet<Enum>::texts) texts.emplace_back(text);
    return texts;
}

// The accepted texts of a set in table order: "'HPLC', 'FID' or 'General'".
template <class Enum>
std::string accepted_texts() {
    const auto& texts = ClosedSet<Enum>::texts;
    std::string list;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == texts.size() ? " or " : ", ") + ("'" + std::string(texts[i].second) + "'");
    }
    return list;
}

template <class Enum>
constexpr std::string_view to_text(Enum value) {
    for (const auto& [member, text] : ClosedSet<Enum>::texts) {
        if (member == value) return text;
    }
    return {};  // unreachable: every enumerator has a row
}

// ValueError "Unknown mode 'X'; use 'HPLC', 'FID' or 'General'." for any other text.
template <class Enum>
Enum from_text(std::string_view text) {
    for (const auto& [member, known] : ClosedSet<Enum>::texts) {
        if (known == text) return member;
    }
    throw ValueError("Unknown " + std::string(ClosedSet<Enum>::what) + " '" + std::string(text) + "'; use " +
                     accepted_texts<Enum>() + ".");
}

}  // namespace elutra::model
