/*
 * Wraps a POSIX descriptor so it is closed when it goes out of scope, and opens files for reading
 * with errors a user can act on.
 */
#include "io/file_descriptor.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "io/error.hpp"

namespace elutra::io {

FileDescriptor::~FileDescriptor() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

bool FileDescriptor::close() {
    const int fd = _fd;
    // _fd is cleared before closing, so the destructor will not close the same number again.
    _fd = -1;
    return ::close(fd) == 0;
}

std::string system_reason() { return std::strerror(errno); }

FileDescriptor open_for_reading(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor out of programs started with exec.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        // Both values mean the path, or a folder on it, is missing or is not a folder.
        if (errno == ENOENT || errno == ENOTDIR) {
            throw FileNotFound("No such file: " + path.string());
        }
        throw Error("Could not open " + path.string() + ": " + system_reason());
    }
    return file;
}

}  // namespace elutra::io
