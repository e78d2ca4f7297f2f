#include "kit/capture/FileReplace.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace kit::capture {

namespace {

// A name already taken is someone else's file: another name is tried.
constexpr int attempts = 8;

// Without its last separator: "" for a file at the root, "C:" for one at the root of C:.
std::string folderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? "." : path.substr(0, separator);
}

bool writeAll(HANDLE file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

} // namespace

// Paths are in the process's code page, as the environment gives them.
bool replaceFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::string folder = folderOf(path);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::string temporary = folder + "\\" + temporaryName();
        // CREATE_NEW: a name that exists is never opened.
        const HANDLE file =
            CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            continue;
        if (file == INVALID_HANDLE_VALUE)
            return false;
        const bool written = writeAll(file, bytes);
        const bool closed = CloseHandle(file) != 0;
        if (written && closed && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
            return true;
        DeleteFileA(temporary.c_str());
        return false;
    }
    return false;
}

} // namespace kit::capture
