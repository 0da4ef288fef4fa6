#pragma once
// A whole file's bytes, mapped into memory rather than copied.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace elutra::io {

// The bytes of a regular file are mapped (not copied, nothing zero-filled first); any other file is
// read. The file must not shrink while it is mapped: the pages past its new end would be gone.
class FileBytes {
public:
    // Errors as read_text_file.
    explicit FileBytes(const std::filesystem::path& path);
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    [[nodiscard]] std::string_view view() const { return _view; }

private:
    void* _mapping = nullptr;
    std::size_t _mapped_size = 0;
    std::string _read;  // the bytes of a file that cannot be mapped
    std::string_view _view;
};

}  // namespace elutra::io
