/*
 * Loads an instrument file into memory in one read and answers bounds questions about it. Any
 * field or header count that does not fit becomes a ParseError whose message starts with the
 * file's path. require returns a raw pointer for the header's typed loads. require_items checks
 * counts before callers allocate for them.
 */
#include "corvane/byte_reader.hpp"

#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::corvane {

ByteReader ByteReader::open(const std::filesystem::path& path) {
    return ByteReader(path, io::read_text_file(path));
}

ByteReader::ByteReader(std::filesystem::path path, std::string bytes)
    : _path(std::move(path)), _bytes(std::move(bytes)) {}

std::string ByteReader::describe(std::string_view problem) const {
    return _path.string() + ": " + std::string(problem);
}

const unsigned char* ByteReader::require(std::size_t offset, std::size_t count,
                                         std::string_view what) const {
    if (!has(offset, count)) {
        throw ParseError(describe("the file ends inside " + std::string(what) + " (" +
                                  std::to_string(count) + " bytes at offset " + std::to_string(offset) +
                                  ", file size " + std::to_string(size()) + ")."));
    }
    return data() + offset;
}

void ByteReader::require_items(std::uint64_t count, std::uint64_t bytes_each, std::size_t offset,
                               std::string_view what) const {
    // An offset past the end leaves zero bytes available instead of wrapping the unsigned
    // subtraction to a huge value.
    const std::uint64_t available = offset <= size() ? size() - offset : 0;
    // Dividing the space instead of multiplying the count cannot overflow. For example, 10 items
    // of 8 bytes with 70 bytes available fail, because 10 > 70 / 8 = 8. An item size of zero never
    // fails.
    if (bytes_each != 0 && count > available / bytes_each) {
        throw ParseError(describe("the header announces " + std::to_string(count) + " " + std::string(what) +
                                  " of at least " + std::to_string(bytes_each) + " bytes each, but only " +
                                  std::to_string(available) + " bytes follow offset " +
                                  std::to_string(offset) + "."));
    }
}

}  // namespace elutra::corvane
