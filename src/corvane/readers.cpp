// The reader list: one line per vendor folder. Extensions of different vendors do not
// overlap, so the order only matters for a format that identifies by content.
#include <array>

#include "corvane/agilent/agilent.hpp"
#include "corvane/reader.hpp"
#include "corvane/waters/waters.hpp"

namespace elutra::corvane {

std::span<const FormatReader> readers() {
    static constexpr std::array list{
        agilent::reader,
        waters::reader,
    };
    return list;
}

}  // namespace elutra::corvane
