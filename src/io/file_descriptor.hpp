#pragma once
// An open file descriptor that closes itself, and opening a file to read it.

#include <filesystem>
#include <string>
#include <utility>

namespace elutra::io {

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    [[nodiscard]] int get() const { return _fd; }
    // Closes now and reports whether the close succeeded (a deferred write error shows here).
    bool close();

private:
    int _fd;
};

// The text of the last system error (errno).
std::string system_reason();

// FileNotFound when the file does not exist, Error naming the reason when it cannot be opened.
FileDescriptor open_for_reading(const std::filesystem::path& path);

}  // namespace elutra::io
