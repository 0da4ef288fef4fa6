/*
 * Stores one sample's columns as a vector of name/values pairs searched linearly by name, so
 * column order is insertion order. "Sample Name" is a marker entry with no values. Both find()
 * overloads share the const search, and column() builds on find_column(). set_column keeps every
 * numeric column at the table's row count.
 */
#include "input/sample_table.hpp"

#include <algorithm>
#include <utility>

#include "io/error.hpp"

namespace elutra::input {

SampleTable::SampleTable(std::string sample_name, std::size_t row_count)
    : _sample_name(std::move(sample_name)), _row_count(row_count) {}

std::vector<std::string> SampleTable::column_names() const {
    std::vector<std::string> names;
    names.reserve(_columns.size());
    for (const auto& column : _columns) {
        names.push_back(column.name);
    }
    return names;
}

const SampleTable::Column* SampleTable::find(std::string_view name) const {
    const auto it = std::find_if(_columns.begin(), _columns.end(), [&](const Column& c) { return c.name == name; });
    return it == _columns.end() ? nullptr : &*it;
}

SampleTable::Column* SampleTable::find(std::string_view name) {
    // The non-const overload reuses the const search and casts the result back, since the table
    // itself is not const in this call.
    return const_cast<Column*>(std::as_const(*this).find(name));
}

bool SampleTable::has_column(std::string_view name) const { return find(name) != nullptr; }

SampleTable::Lookup SampleTable::find_column(std::string_view name) const {
    const Column* column = find(name);
    // The "Sample Name" marker holds no numbers, so numeric lookups treat it exactly like a
    // missing column.
    if (column == nullptr || column->is_sample_name) {
        return {};
    }
    return {column->values, true};
}

std::span<const double> SampleTable::column(std::string_view name) const {
    const Lookup lookup = find_column(name);
    if (!lookup.found) {
        throw KeyError("Sample " + _sample_name + " has no numeric column '" + std::string(name) + "'.");
    }
    return lookup.values;
}

std::span<double> SampleTable::column(std::string_view name) {
    const std::span<const double> values = std::as_const(*this).column(name);
    // The span views this table's own storage, which is not const here.
    return {const_cast<double*>(values.data()), values.size()};
}

void SampleTable::set_column(std::string name, std::vector<double> values) {
    if (name == sample_name_column) {
        throw ValueError("The column \"Sample Name\" holds text and cannot be set to numbers.");
    }
    // This length check is what keeps all numeric columns exactly row_count long, so spans from
    // different columns can be indexed by the same row.
    if (values.size() != _row_count) {
        throw ValueError("Column '" + name + "' has " + std::to_string(values.size()) + " values but sample " +
                         _sample_name + " has " + std::to_string(_row_count) + " rows.");
    }
    // Replacing values in place keeps the column's position, which the reader's file order and
    // later rewrites of "rt_corr" depend on.
    if (Column* existing = find(name)) {
        existing->values = std::move(values);
        return;
    }
    _columns.push_back({std::move(name), std::move(values), false});
}

void SampleTable::add_sample_name_column() {
    // Calling this twice does nothing the second time, which lets load_sample_file call it
    // unconditionally after the loop.
    if (!has_column(sample_name_column)) {
        _columns.push_back({std::string(sample_name_column), {}, true});
    }
}

}  // namespace elutra::input
