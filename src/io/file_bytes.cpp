/*
 * Gives a file's bytes as one view. A nonempty regular file is mapped read-only; any other file,
 * or one whose mapping fails, is read into an owned string instead.
 */
#include "io/file_bytes.hpp"

#include <sys/mman.h>
#include <sys/stat.h>

#include "io/file_descriptor.hpp"
#include "io/text_file.hpp"

namespace elutra::io {

FileBytes::FileBytes(const std::filesystem::path& path) {
    const FileDescriptor file = open_for_reading(path);
    struct stat status {};
    // Empty and non-regular files skip mapping and are read instead.
    if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        const auto size = static_cast<std::size_t>(status.st_size);
        // Populated in one call: faulting the pages in one by one costs more than parsing them.
        void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
        if (mapping != MAP_FAILED) {
            _mapping = mapping;
            _mapped_size = size;
            _view = std::string_view(static_cast<const char*>(mapping), size);
            return;
        }
    }
    _read = read_text_file(path);
    _view = _read;
}

FileBytes::~FileBytes() {
    // The mapping stays valid after the descriptor closes at the end of the constructor, so only
    // the mapping is released here.
    if (_mapping != nullptr) {
        ::munmap(_mapping, _mapped_size);
    }
}

}  // namespace elutra::io
