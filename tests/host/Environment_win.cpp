// Through the C library's wide environment, which it keeps in step with the
// process's: the plug-in reads it with _wgetenv, and child processes inherit it.
#include "tests/host/Environment.h"

#include "kit/core/WideText_win.h"

#include <cstdlib>
#include <stdexcept>

#include <windows.h>

namespace testhost {

namespace {

std::wstring wide(const std::string& text) {
    const std::optional<std::wstring> converted = kit::toWide(text);
    if (!converted)
        throw std::invalid_argument("not UTF-8: " + text);
    return *converted;
}

} // namespace

std::optional<std::string> variable(const char* name) {
    const wchar_t* value = _wgetenv(wide(name).c_str());
    return value ? std::optional<std::string>(kit::toUtf8(value)) : std::nullopt;
}

// The C library keeps no empty values: an empty one removes the variable.
void setVariable(const char* name, const std::string& value) {
    _wputenv_s(wide(name).c_str(), wide(value).c_str());
}

void removeVariable(const char* name) {
    _wputenv_s(wide(name).c_str(), L"");
}

unsigned long processId() {
    return GetCurrentProcessId();
}

} // namespace testhost
