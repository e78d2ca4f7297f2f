#include "products/pumo/bus/DuckBusMapping.h"

#include "kit/core/WideText_win.h"

#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qop {

namespace {

std::size_t pageRounded(std::size_t bytes) {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    return (bytes + page - 1) / page * page;
}

// A section of another size is not a bus; a whole view shows its size in pages.
bool isBusView(const void* view) {
    MEMORY_BASIC_INFORMATION region{};
    return VirtualQuery(view, &region, sizeof region) == sizeof region && region.RegionSize == pageRounded(busBytes);
}

} // namespace

// A backslash inside would reach into another namespace; the name must also
// have a UTF-16 form.
std::string busObjectName(std::string_view busName) {
    if (!isValidBusName(busName) || busName.find('\\') != std::string_view::npos || !kit::toWide(busName))
        return {};
    return "Local\\" + std::string(busName).append(busLayoutSuffix);
}

void removeBusObject(std::string_view) {}

// The section lives in the page file while a handle or a view of it is open,
// zero-filled when the first instance creates it and gone after the last one.
// Its name lasts only as long as a handle, so the handle stays open with the view.
// One call creates it at its size: no instance finds a section left unsized.
BusMapping BusMapping::open(std::string_view busName) {
    const std::optional<std::wstring> name = kit::toWide(busObjectName(busName));
    if (!name || name->empty())
        return {};
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(busBytes),
                                        name->c_str());
    if (!section)
        return {};
    void* view = MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    if (view && isBusView(view) && adoptBlock(static_cast<std::byte*>(view)))
        return BusMapping(static_cast<std::byte*>(view), Unmap{reinterpret_cast<std::uintptr_t>(section)});
    if (view)
        UnmapViewOfFile(view);
    CloseHandle(section);
    return {};
}

void BusMapping::Unmap::operator()(std::byte* block) const noexcept {
    UnmapViewOfFile(block);
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// Read as UTF-16, so that any name the user can type works.
std::string busNameFromEnvironment() {
    const wchar_t* value = _wgetenv(L"KIT_BUS");
    return value && *value ? kit::toUtf8(value) : std::string(defaultBusName);
}

std::int64_t monotonicNs() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER value{};
        QueryPerformanceFrequency(&value);
        return std::int64_t{value.QuadPart};
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // In two parts: counts times 10^9 overflow after a few weeks of uptime.
    const std::int64_t seconds = now.QuadPart / frequency;
    const std::int64_t rest = now.QuadPart % frequency;
    return seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency;
}

} // namespace qop
