#pragma once
// A map from text to text that keeps insertion order, as the summaries print it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace elutra::corvane {

class Metadata {
public:
    using Entry = std::pair<std::string, std::string>;

    Metadata() = default;
    Metadata(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, else appends.
    void set(std::string_view key, std::string value);
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
    [[nodiscard]] const std::string* find(std::string_view key) const;
    // The value of key; KeyError when it is missing.
    [[nodiscard]] const std::string& at(std::string_view key) const;
    [[nodiscard]] std::size_t size() const { return _entries.size(); }
    [[nodiscard]] bool empty() const { return _entries.empty(); }
    [[nodiscard]] auto begin() const { return _entries.begin(); }
    [[nodiscard]] auto end() const { return _entries.end(); }

    bool operator==(const Metadata&) const = default;

private:
    std::vector<Entry> _entries;
};

// {'key': 'value', ...}
[[nodiscard]] std::string metadata_summary(const Metadata& metadata);

}  // namespace elutra::corvane
