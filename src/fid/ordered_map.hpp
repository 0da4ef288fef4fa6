#pragma once
// A small map that keeps insertion order, as the FID run data and its result file do.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/error.hpp"

namespace elutra::fid {

// Entries stay in the order of their first insertion; assigning to an existing key replaces the
// value in place. Lookups are linear, which suits the few dozen entries these maps hold.
template <typename Value>
class OrderedMap {
public:
    using Entry = std::pair<std::string, Value>;

    [[nodiscard]] bool empty() const noexcept { return _entries.empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return _entries.size(); }
    [[nodiscard]] auto begin() noexcept { return _entries.begin(); }
    [[nodiscard]] auto end() noexcept { return _entries.end(); }
    [[nodiscard]] auto begin() const noexcept { return _entries.begin(); }
    [[nodiscard]] auto end() const noexcept { return _entries.end(); }

    [[nodiscard]] Value* find(std::string_view key) noexcept {
        const auto it = position(key);
        return it == _entries.end() ? nullptr : &it->second;
    }
    [[nodiscard]] const Value* find(std::string_view key) const noexcept {
        const auto it = std::find_if(_entries.begin(), _entries.end(),
                                     [&](const Entry& entry) { return entry.first == key; });
        return it == _entries.end() ? nullptr : &it->second;
    }
    [[nodiscard]] bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }

    // KeyError naming the key when it is missing.
    [[nodiscard]] Value& at(std::string_view key) {
        if (Value* value = find(key)) return *value;
        throw KeyError("No entry named '" + std::string(key) + "'.");
    }
    [[nodiscard]] const Value& at(std::string_view key) const {
        if (const Value* value = find(key)) return *value;
        throw KeyError("No entry named '" + std::string(key) + "'.");
    }

    Value& insert_or_assign(std::string key, Value value) {
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        return _entries.emplace_back(std::move(key), std::move(value)).second;
    }

    bool erase(std::string_view key) {
        const auto it = position(key);
        if (it == _entries.end()) return false;
        _entries.erase(it);
        return true;
    }

    [[nodiscard]] std::vector<std::string> keys() const {
        std::vector<std::string> names;
        names.reserve(_entries.size());
        for (const auto& entry : _entries) names.push_back(entry.first);
        return names;
    }

    friend bool operator==(const OrderedMap&, const OrderedMap&) = default;

private:
    auto position(std::string_view key) noexcept {
        return std::find_if(_entries.begin(), _entries.end(),
                            [&](const Entry& entry) { return entry.first == key; });
    }

    std::vector<Entry> _entries;
};

}  // namespace elutra::fid
