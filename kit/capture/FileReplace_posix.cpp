#include "kit/capture/FileReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kit::capture {

namespace {

// A name already taken is someone else's file: another name is tried.
constexpr int attempts = 8;
constexpr mode_t newFileMode = 0666; // less the process's umask, as for any new file

// Without its last slash: "" for a file at the root.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool replaceFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::string folder = folderOf(path);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::string temporary = folder + "/" + temporaryName();
        // O_EXCL: a name that exists, a link included, is never opened.
        const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (descriptor < 0 && errno == EEXIST)
            continue;
        if (descriptor < 0)
            return false;
        const bool written = writeAll(descriptor, bytes);
        const bool closed = ::close(descriptor) == 0;
        // rename replaces a link at the path itself, and what was there stays whole until then.
        if (written && closed && std::rename(temporary.c_str(), path.c_str()) == 0)
            return true;
        ::unlink(temporary.c_str());
        return false;
    }
    return false;
}

} // namespace kit::capture
