#include "io/text_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#include "io/error.hpp"

namespace elutra::io {
namespace fs = std::filesystem;

namespace {

std::string system_reason() { return std::strerror(errno); }

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    [[nodiscard]] int get() const { return _fd; }
    // Closes now and reports whether the close succeeded (a deferred write error shows here).
    bool close() {
        const int fd = _fd;
        _fd = -1;
        return ::close(fd) == 0;
    }

private:
    int _fd;
};

// Named after the target, so that a left-over file is recognisable, but cut short enough for the
// 255-byte name limit of file systems whatever the target's length.
std::string temporary_name(const fs::path& target) {
    constexpr std::size_t kept_name = 200;
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    return "." + target.filename().string().substr(0, kept_name) + "." +
           std::to_string(generator() % 1000000000ULL) + ".tmp";
}

void write_all(int fd, std::string_view content, const fs::path& path) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw WriteError("Could not write " + path.string() + ": " + system_reason());
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

std::string read_text_file(const fs::path& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            throw FileNotFound("No such file: " + path.string());
        }
        throw Error("Could not open " + path.string() + ": " + system_reason());
    }
    std::string content;
    std::error_code size_error;
    const auto size = fs::file_size(path, size_error);
    if (!size_error) {
        content.reserve(static_cast<std::size_t>(size));
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Error("Could not read " + path.string() + ": " + system_reason());
        }
        if (got == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

void write_file_atomically(const fs::path& path, std::string_view content) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // A writer killed mid-save leaves its temporary file behind, and a forked process
    // draws the same names as its parent: try another name rather than fail.
    fs::path temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = folder / temporary_name(path);
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    FileDescriptor file(descriptor);
    if (file.get() < 0) {
        throw WriteError("Could not write " + path.string() + ": " + system_reason());
    }
    try {
        write_all(file.get(), content, path);
        if (::fsync(file.get()) != 0 || !file.close()) {
            throw WriteError("Could not write " + path.string() + ": " + system_reason());
        }
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            throw WriteError("Could not replace " + path.string() + ": " + system_reason());
        }
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

}  // namespace elutra::io
