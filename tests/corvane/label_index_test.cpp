/*
 * Checks LabelTable against a direct definition: the labels are the keys rounded half to even at
 * prec decimals, sorted and with duplicates removed, and a key's column is the place of its
 * rounded label among them. The table pulls its keys through a callback that visits every key of a
 * range of items, so one item can carry several keys. Keys come from a fixed-seed generator over
 * spans that are narrow, cross zero, pack many keys per item, or are very wide. A NaN key must
 * make construction throw ParseError.
 */
#include "corvane/label_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace elutra::corvane {
namespace {

// Labels and columns as the definition gives them: the sorted distinct rounded keys, and each
// key's place among them.
void expect_table_matches_definition(const std::vector<double>& keys, std::size_t items, int prec) {
    const double factor = std::pow(10.0, prec);
    std::vector<double> expected;
    for (const double key : keys) expected.push_back(round_half_even(key * factor) / factor);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

    // Keys are split evenly over the items: 1200000 keys over 40 items gives 30000 keys visited
    // per item.
    const std::size_t per_item = keys.size() / items;
    const LabelTable<double> table(
        prec, items,
        [&](std::size_t first, std::size_t last, const auto& visit) {
            for (std::size_t i = first * per_item; i < last * per_item; ++i) visit(keys[i]);
        },
        "keys");
    ASSERT_EQ(table.labels(), expected);
    for (const double key : keys) {
        const double label = round_half_even(key * factor) / factor;
        // The expected column is the index of the key's rounded label, rounded the same way as the
        // expected labels, so lower_bound lands on an exact match.
        ASSERT_EQ(table.column(key), std::lower_bound(expected.begin(), expected.end(), label) - expected.begin())
            << key;
    }
}

TEST(LabelTable, LabelsAndColumnsFollowTheRoundedKeysWhateverTheirSpread) {
    std::mt19937 generator(11);
    struct Case {
        const char* name;
        double low, high;
        std::size_t keys, items;
        int prec;
    };
    const Case cases[] = {
        {"narrow span, one key per item", 100.0, 1500.0, 200000, 200000, 1},
        {"keys on both sides of zero", -3000.0, 90000.0, 100000, 100000, 1},
        {"many keys per item: a table wider than 2^20 slots", 0.0, 110000.0, 1200000, 40, 1},
        {"span too wide for a table", 0.0, 1e9, 50000, 50000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uniform_real_distribution<double> spread(c.low, c.high);
        std::vector<double> keys(c.keys);
        for (double& key : keys) key = spread(generator);
        expect_table_matches_definition(keys, c.items, c.prec);
    }
}

TEST(LabelTable, NonFiniteKeyIsAnError) {
    const std::vector<double> keys{100.0, NAN, 101.0};
    EXPECT_THROW(LabelTable<double>(
                     1, keys.size(),
                     [&](std::size_t first, std::size_t last, const auto& visit) {
                         for (std::size_t i = first; i < last; ++i) visit(keys[i]);
                     },
                     "keys"),
                 ParseError);
}

}  // namespace
}  // namespace elutra::corvane
