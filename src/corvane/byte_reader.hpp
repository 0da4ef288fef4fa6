#pragma once
// Bounds-checked access to the bytes of one instrument file.
//
// Every parser reads through this class: a field past the end of the file is a
// ParseError naming the file and the field, never an out-of-bounds read. Counts
// taken from a header are checked against the file size before anything is
// allocated for them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace elutra::corvane {

template <typename T>
T byte_swapped(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
        std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// Unchecked loads from a pointer already validated by ByteReader::require.
template <std::endian Order, typename T>
T load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    if constexpr (Order != std::endian::native && sizeof(T) > 1) {
        value = byte_swapped(value);
    }
    return value;
}

template <typename T>
T load_le(const unsigned char* at) {
    return load<std::endian::little, T>(at);
}

template <typename T>
T load_be(const unsigned char* at) {
    return load<std::endian::big, T>(at);
}

class ByteReader {
public:
    // Reads the whole file. FileNotFound when it does not exist.
    static ByteReader open(const std::filesystem::path& path);
    ByteReader(std::filesystem::path path, std::string bytes);

    [[nodiscard]] std::size_t size() const { return _bytes.size(); }
    [[nodiscard]] const std::filesystem::path& path() const { return _path; }
    [[nodiscard]] const unsigned char* data() const {
        return reinterpret_cast<const unsigned char*>(_bytes.data());
    }

    // True when count bytes from offset lie inside the file.
    [[nodiscard]] bool has(std::size_t offset, std::size_t count) const {
        return offset <= _bytes.size() && count <= _bytes.size() - offset;
    }
    // Pointer to count bytes at offset; ParseError naming `what` when they are not all there.
    const unsigned char* require(std::size_t offset, std::size_t count, std::string_view what) const;
    // Checks that `count` items of `bytes_each` bytes fit between offset and the end of the
    // file, so a corrupt header count fails here instead of in a huge allocation.
    void require_items(std::uint64_t count, std::uint64_t bytes_each, std::size_t offset,
                       std::string_view what) const;

    template <typename T>
    [[nodiscard]] T le(std::size_t offset, std::string_view what) const {
        return load_le<T>(require(offset, sizeof(T), what));
    }
    template <typename T>
    [[nodiscard]] T be(std::size_t offset, std::string_view what) const {
        return load_be<T>(require(offset, sizeof(T), what));
    }

    // A ParseError whose message starts with the file's path.
    [[nodiscard]] std::string describe(std::string_view problem) const;

private:
    std::filesystem::path _path;
    std::string _bytes;
};

}  // namespace elutra::corvane
