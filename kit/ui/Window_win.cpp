// The Windows parts of the editor window. Win32 reports failures through
// return values, so the bracket around native calls has nothing to trap.
// Showing goes around Pugl, whose puglShow also takes the keyboard focus, and
// the clipboard is read at once rather than offered later.
#include "kit/ui/Window.h"

#include "kit/core/WideText_win.h"

extern "C" {
#include <pugl/pugl.h>
}

#include <windows.h>

#include <cwchar>
#include <string>

namespace kit::ui {

namespace {

HWND handleOf(PuglView* view) {
    return reinterpret_cast<HWND>(puglGetNativeView(view));
}

// The clipboard's Unicode text as UTF-8; empty when it has none or is busy.
std::string clipboardText(HWND owner) {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner))
        return {};
    std::string text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Bounded by the block: a text without its terminator must not run on.
            text = toUtf8(std::wstring_view(wide, wcsnlen(wide, GlobalSize(data) / sizeof(wchar_t))));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

} // namespace

Window::ErrorTrapScope::ErrorTrapScope(PuglWorldImpl*) : display_(nullptr), errorsAtStart_(0) {}

Window::ErrorTrapScope::~ErrorTrapScope() = default;

bool Window::ErrorTrapScope::sync() {
    return true;
}

const char* Window::windowApi() {
    return CLAP_WINDOW_API_WIN32;
}

std::uintptr_t Window::nativeParent(const clap_window& parent) {
    return reinterpret_cast<std::uintptr_t>(parent.win32);
}

bool Window::nativeWindowExists(std::uintptr_t window) const {
    return window != 0 && IsWindow(reinterpret_cast<HWND>(window));
}

// Pugl's own show would take the keyboard from the host.
void Window::showWithoutActivating() {
    ShowWindow(handleOf(nativeView_.get()), SW_SHOWNA);
}

bool Window::hasNativeFocus() const {
    const HWND focused = GetFocus();
    return focused != nullptr && focused == handleOf(nativeView_.get());
}

void Window::returnFocusToHost() {
    if (const HWND parent = GetParent(handleOf(nativeView_.get())))
        SetFocus(parent);
}

void Window::requestClipboardText() {
    view_.pasteIntoEdit(clipboardText(handleOf(nativeView_.get())));
    dirty_ = true;
}

// WGL has no copy of part of the back buffer: every frame is drawn and swapped whole.
bool Window::canPresentParts() const {
    return false;
}

void Window::presentNext(PixelRect) const {}

} // namespace kit::ui
