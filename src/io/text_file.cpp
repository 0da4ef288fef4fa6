#include "io/text_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "io/error.hpp"
#include "io/file_descriptor.hpp"
#include "io/text.hpp"

namespace elutra::io {
namespace fs = std::filesystem;

namespace {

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

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether the descriptor still is the file at path: a cleaner may have removed a temporary file
// between its creation and its lock.
bool still_linked(int fd, const fs::path& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// A new temporary file beside the target, created and locked; -1 with errno set on failure.
FileDescriptor create_temporary(const fs::path& target, fs::path& temporary) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A writer killed mid-save leaves its temporary file behind, and a forked process
    // draws the same names as its parent: try another name rather than fail.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder / temporary_name(target);
        FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (file.get() < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return file;
        }
        if (::flock(file.get(), LOCK_EX) == 0 && still_linked(file.get(), temporary)) {
            return file;
        }
    }
    errno = EEXIST;
    return FileDescriptor(-1);
}

// Cleaning once per folder and process keeps a long conversion into one folder from listing it
// after every file; leftovers only come from processes that have died.
void remove_stale_temporaries_once(const fs::path& folder) {
    static std::mutex guard;
    static std::set<fs::path> cleaned;
    {
        const std::scoped_lock lock(guard);
        if (!cleaned.insert(folder.lexically_normal()).second) {
            return;
        }
    }
    remove_stale_temporaries(folder);
}

}  // namespace

std::string read_decoded_text_file(const fs::path& path) {
    std::string bytes = read_text_file(path);
    // Plain UTF-8 needs no decoding: the bytes are handed on rather than copied.
    if (!bytes.starts_with("\xEF\xBB\xBF") && !has_utf16_mark(bytes)) {
        return bytes;
    }
    return decode_text(bytes);
}

bool is_temporary_name(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(".tmp")) {
        return false;
    }
    name.remove_prefix(1);
    name.remove_suffix(4);
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && is_digits(name.substr(dot + 1));
}

void remove_stale_temporaries(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        std::error_code vanished;
        if (!is_temporary_name(entry.filename().string()) || !it->is_regular_file(vanished)) {
            continue;
        }
        const FileDescriptor file(::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        // A writer holds its temporary file locked until it is renamed; an unlocked one is a leftover.
        if (file.get() >= 0 && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(entry.c_str());
        }
    }
}

std::string read_text_file(const fs::path& path) {
    const FileDescriptor file = open_for_reading(path);
    // Read straight into the string (sized from the file, grown if the file grows meanwhile): large
    // files were copied twice through a small buffer.
    std::error_code size_error;
    const auto size = fs::file_size(path, size_error);
    std::string content(size_error ? 0 : static_cast<std::size_t>(size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) {
            content.resize(std::max<std::size_t>(2 * content.size(), 1 << 16));
        }
        const ssize_t got = ::read(file.get(), content.data() + used, content.size() - used);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Error("Could not read " + path.string() + ": " + system_reason());
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    content.resize(used);
    return content;
}

void write_file_atomically(const fs::path& path, std::string_view content) {
    write_file_atomically(path, [content](const ByteSink& sink) { sink(content); });
}

void write_file_atomically(const fs::path& path, const std::function<void(const ByteSink&)>& produce) {
    fs::path temporary;
    FileDescriptor file = create_temporary(path, temporary);
    if (file.get() < 0) {
        throw WriteError("Could not write " + path.string() + ": " + system_reason());
    }
    try {
        produce([&](std::string_view piece) { write_all(file.get(), piece, path); });
        if (::fsync(file.get()) != 0) {
            throw WriteError("Could not write " + path.string() + ": " + system_reason());
        }
        // Renamed while still locked, so no cleaner takes the finished file for a leftover.
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            throw WriteError("Could not replace " + path.string() + ": " + system_reason());
        }
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    if (!file.close()) {
        throw WriteError("Could not write " + path.string() + ": " + system_reason());
    }
    remove_stale_temporaries_once(temporary.parent_path());
}

void write_at(const fs::path& path, std::uint64_t offset, std::string_view content, bool cut_after) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    const auto fail = [&] { throw WriteError("Could not write " + path.string() + ": " + system_reason()); };
    if (file.get() < 0 || ::lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) < 0) fail();
    write_all(file.get(), content, path);
    if (cut_after && ::ftruncate(file.get(), static_cast<off_t>(offset + content.size())) != 0) fail();
    if (::fdatasync(file.get()) != 0 || !file.close()) fail();
}

void append_to_file(const fs::path& path, std::string_view content, bool sync) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (file.get() < 0) {
        throw WriteError("Could not add to " + path.string() + ": " + system_reason());
    }
    write_all(file.get(), content, path);
    if ((sync && ::fsync(file.get()) != 0) || !file.close()) {
        throw WriteError("Could not write " + path.string() + ": " + system_reason());
    }
}

}  // namespace elutra::io
