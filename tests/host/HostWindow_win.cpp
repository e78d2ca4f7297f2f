// The host's window on the Windows desktop. Pointer input goes through
// SendInput, which carries the press times as a user's input does; keys go
// straight to the editor's window procedure with the modifiers' state set
// around them, so that they reach it whichever window has the focus, as the
// X11 form sends them to the editor's window.
#include "tests/host/HostWindow.h"

#include "kit/core/WideText_win.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace kittest {

namespace {

constexpr const wchar_t* hostClass = L"kittest-host";

// The static runs the registration once per process, since a second one under the same name would
// fail. A failed first try is remembered and throws for later windows too.
void registerHostClass() {
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = hostClass;
        return RegisterClassW(&windowClass) != 0;
    }();
    if (!registered)
        throw std::runtime_error("cannot register the host window's class");
}

// Absolute pointer positions run from 0 to 65536 across the virtual screen.
LONG normalized(LONG pixel, int origin, int extent) {
    // Rounds up so that scaling back does not land a pixel short. Pixel 100 of 1920 gives 3414,
    // which scales back to 100.02; 3413 would give 99.99. The product is taken in 64 bits because
    // 32768 * 65536 no longer fits a LONG.
    return static_cast<LONG>((static_cast<long long>(pixel - origin) * 65536 + extent - 1) / extent);
}

INPUT pointerInput(DWORD flags, unsigned long timeMs) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.time = static_cast<DWORD>(timeMs);
    return input;
}

} // namespace

bool haveDesktop() {
    return true;
}

const char* windowApi() {
    return CLAP_WINDOW_API_WIN32;
}

const char* foreignWindowApi() {
    return CLAP_WINDOW_API_X11;
}

clap_window clapWindowOf(std::uintptr_t handle) {
    clap_window window{};
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = reinterpret_cast<clap_hwnd>(handle);
    return window;
}

struct HostWindow::Native {
    HWND window = nullptr;
    // Set once ownClipboard has emptied the clipboard, so that the destructor leaves it alone when
    // this host never took it.
    bool ownsClipboard = false;
};

HostWindow::HostWindow() : native_(std::make_unique<Native>()) {
    registerHostClass();
    // A popup without border or caption has a client area of the full 1000 x 1000. WS_CLIPCHILDREN
    // keeps the host's own painting off the editor's child window.
    native_->window = CreateWindowExW(0, hostClass, L"Host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1000, 1000,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!native_->window)
        throw std::runtime_error("cannot create the host's window");
    SetForegroundWindow(native_->window);
    handleEvents();
}

// What the host put on the clipboard goes with it, as an X client's selection
// does: the next test starts with an empty clipboard.
HostWindow::~HostWindow() {
    // Comes before destroyWindow, which clears the handle used to open the clipboard.
    if (native_->ownsClipboard && OpenClipboard(native_->window)) {
        EmptyClipboard();
        CloseClipboard();
    }
    destroyWindow();
}

std::uintptr_t HostWindow::handle() const {
    return reinterpret_cast<std::uintptr_t>(native_->window);
}

// Windows destroys the child windows along with it. The cleared handle makes a second call do
// nothing, such as the destructor's after a test has closed the window itself; child then answers
// 0 and handleEvents stops.
void HostWindow::destroyWindow() {
    if (!native_->window)
        return;
    DestroyWindow(native_->window);
    native_->window = nullptr;
}

std::uintptr_t HostWindow::child() const {
    return native_->window ? reinterpret_cast<std::uintptr_t>(GetWindow(native_->window, GW_CHILD)) : 0;
}

unsigned HostWindow::childCount() const {
    unsigned count = 0;
    // Walks the direct children only; windows nested inside the editor's are not counted.
    for (HWND window = native_->window ? GetWindow(native_->window, GW_CHILD) : nullptr; window;
         window = GetWindow(window, GW_HWNDNEXT))
        ++count;
    return count;
}

HostWindow::Geometry HostWindow::childGeometry() const {
    Geometry geometry;
    const auto window = reinterpret_cast<HWND>(child());
    RECT rect{};
    if (window && GetWindowRect(window, &rect)) {
        // GetWindowRect answers in screen pixels; mapping both corners makes the position relative
        // to the host's client area. Without a child the defaults stay, with x and y at -1.
        MapWindowPoints(HWND_DESKTOP, native_->window, reinterpret_cast<POINT*>(&rect), 2);
        geometry = {rect.left, rect.top, static_cast<unsigned>(rect.right - rect.left),
                    static_cast<unsigned>(rect.bottom - rect.top), IsWindowVisible(window) != FALSE};
    }
    return geometry;
}

std::uintptr_t HostWindow::focus() const {
    // GetFocus knows only windows of the calling thread's message queue, and gives 0 when the
    // focus is elsewhere.
    return reinterpret_cast<std::uintptr_t>(GetFocus());
}

void HostWindow::focusHost() const {
    SetFocus(native_->window);
}

void HostWindow::resizeChild(unsigned width, unsigned height) const {
    // The zeros for the position are ignored because of SWP_NOMOVE; stacking order and activation
    // stay as they are too.
    SetWindowPos(reinterpret_cast<HWND>(child()), nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void HostWindow::keepChildPictureOnResize() const {}

void HostWindow::click(Button button, int x, int y, unsigned long timeMs) const {
    POINT point{x, y};
    ClientToScreen(reinterpret_cast<HWND>(child()), &point);
    // The virtual screen's origin is negative when a monitor lies left of or above the primary
    // one, so it has to be subtracted.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    std::array<INPUT, 3> inputs{
        pointerInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK, timeMs),
        pointerInput(button == Button::Left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN, timeMs),
        pointerInput(button == Button::Left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP, timeMs),
    };
    inputs[0].mi.dx = normalized(point.x, left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    inputs[0].mi.dy = normalized(point.y, top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    // One call for all three keeps other input from slipping between move, press and release. They
    // are only queued here: the editor gets them once its thread's messages are pumped.
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Time 0: the system stamps the input as it takes it.
void HostWindow::click(Button button, int x, int y) const {
    click(button, x, y, 0);
}

void HostWindow::movePointer(int x, int y) const {
    POINT point{x, y};
    // Counts from the host's window, unlike click, which counts from the editor's.
    ClientToScreen(native_->window, &point);
    SetCursorPos(point.x, point.y);
}

void HostWindow::key(Key key, unsigned modifiers) const {
    // Indexed by the value of Key, so the order must match the enum and a new key needs its entry
    // here.
    const std::array<UINT, 5> virtualKeys{'Z', 'Y', 'V', VK_RETURN, VK_ESCAPE};
    const UINT virtualKey = virtualKeys[static_cast<std::size_t>(key)];
    std::array<BYTE, 256> saved{};
    GetKeyboardState(saved.data());
    std::array<BYTE, 256> held = saved;
    // Sets the general and the left-hand code alike, 0x80 being the bit for a key held down. A
    // modifier not asked for is cleared, so one really held does not leak in through these codes.
    const auto hold = [&held](bool down, int code, int left) {
        held[static_cast<std::size_t>(code)] = held[static_cast<std::size_t>(left)] = down ? 0x80 : 0;
    };
    hold((modifiers & ctrl) != 0, VK_CONTROL, VK_LCONTROL);
    hold((modifiers & shift) != 0, VK_SHIFT, VK_LSHIFT);
    SetKeyboardState(held.data());
    const auto window = reinterpret_cast<HWND>(child());
    // The scan code sits from bit 16 of the message's parameter, above the repeat count of 1. The
    // release also sets bits 30 and 31: the key was down before and is now going up.
    const auto scanCode = static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
    // SendMessageW returns after the window procedure has handled the key, so the saved state may
    // be restored right after. It bypasses the message loop, so TranslateMessage makes no WM_CHAR
    // of it.
    SendMessageW(window, WM_KEYDOWN, virtualKey, scanCode | 1);
    SendMessageW(window, WM_KEYUP, virtualKey, scanCode | 1 | (LPARAM{3} << 30));
    SetKeyboardState(saved.data());
}

void HostWindow::ownClipboard(const std::string& text) {
    // Text that cannot be converted throws here, before anything is allocated or the clipboard is
    // touched.
    const std::wstring wide = kit::toWide(text).value();
    // One more character for the terminator that CF_UNICODETEXT requires.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block)
        throw std::runtime_error("no memory for the clipboard");
    std::memcpy(GlobalLock(block), wide.c_str(), bytes);
    GlobalUnlock(block);
    if (!OpenClipboard(native_->window)) {
        GlobalFree(block);
        throw std::runtime_error("cannot open the clipboard");
    }
    // Also makes the host's window the clipboard's owner, which has to happen before data is set.
    EmptyClipboard();
    native_->ownsClipboard = true;
    // The clipboard owns the block from here.
    if (!SetClipboardData(CF_UNICODETEXT, block))
        GlobalFree(block);
    CloseClipboard();
}

void HostWindow::handleEvents() {
    MSG message{};
    // The filter takes messages for the host's window and its children. The handle is checked each
    // round because a null filter would take all messages of the thread.
    while (native_->window && PeekMessageW(&message, native_->window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace kittest
