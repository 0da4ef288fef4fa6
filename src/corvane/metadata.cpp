/*
 * Keeps key and value texts in a vector that is searched linearly, so insertion order survives and
 * each lookup is one pass over the entries.
 */
#include "corvane/metadata.hpp"

#include "io/error.hpp"

namespace elutra::corvane {

Metadata::Metadata(std::initializer_list<Entry> entries) {
    // Going through set means a key repeated in the list keeps its first position and its last
    // value.
    for (const auto& [key, value] : entries) {
        set(key, value);
    }
}

void Metadata::set(std::string_view key, std::string value) {
    for (auto& entry : _entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    _entries.emplace_back(std::string(key), std::move(value));
}

const std::string* Metadata::find(std::string_view key) const {
    for (const auto& entry : _entries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

const std::string& Metadata::at(std::string_view key) const {
    if (const auto* value = find(key)) {
        return *value;
    }
    throw KeyError("No metadata entry " + std::string(key) + ".");
}

std::string metadata_summary(const Metadata& metadata) {
    std::string out = "{";
    for (const auto& [key, value] : metadata) {
        // A size above 1 means an entry already follows the opening brace, so a separator is due;
        // an empty map prints "{}".
        if (out.size() > 1) {
            out += ", ";
        }
        out += "'" + key + "': '" + value + "'";
    }
    return out + "}";
}

}  // namespace elutra::corvane
