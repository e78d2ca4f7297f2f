/*
 * Implements the loader with LoadLibraryW, GetProcAddress and FreeLibrary; a failed open carries
 * the system's message for the error code.
 */
#include "tools/host/ModuleLoader.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace tools {

namespace {

// The code is read first, since later system calls may overwrite it. If the system has no text for
// it, the number stands in, as in "Windows error 126".
std::string lastError() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text ? std::string(text, length) : "Windows error " + std::to_string(code);
    // The system allocated this buffer, and the message above is already a copy. LocalFree accepts
    // null, which covers a failed lookup. The loop below strips the line break that system
    // messages end with.
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

} // namespace

Loaded<ModuleLoader> ModuleLoader::open(const std::filesystem::path& path) {
    // The path is absolute, so no library search takes place.
    HMODULE handle = LoadLibraryW(path.c_str());
    if (handle == nullptr) {
        return {std::nullopt, lastError()};
    }
    return {ModuleLoader(handle), {}};
}

void* ModuleLoader::findSymbol(const char* name) const {
    // Exports are data (clap_entry) as often as code: hand back a plain address.
    const FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_.get()), name);
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address));
}

void ModuleLoader::Closer::operator()(void* handle) const noexcept {
    FreeLibrary(static_cast<HMODULE>(handle));
}

} // namespace tools
