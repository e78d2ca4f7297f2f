// Files dragged from the desktop reach the editor two ways on Windows: OLE
// drag-and-drop, which also answers the pointer shape while dragging, and
// the shell's older WM_DROPFILES message, caught by subclassing the window.
// Both hand the widgets UTF-8 paths at client pixels.
#include "kit/ui/DropTarget.h"

#include "kit/core/WideText_win.h"

#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <string>
#include <utility>

namespace kit::ui {

namespace {

struct Callables {
    DropTarget::DragOver dragOver;
    DropTarget::Leave leave;
    DropTarget::Drop drop;
};

// Any id of our own: the subclass is found by procedure and id together.
constexpr UINT_PTR subclassId = 0x6b6974;

FileList filesOf(HDROP drop) {
    FileList files;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), length + 1));
        files.push_back(toUtf8(name));
    }
    return files;
}

FileList filesOf(IDataObject* data) {
    if (!data)
        return {};
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium)))
        return {};
    FileList files = filesOf(static_cast<HDROP>(medium.hGlobal));
    ReleaseStgMedium(&medium);
    return files;
}

DWORD effectOf(bool taken) {
    return taken ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// The drop target that OLE calls while something is dragged over the window.
// COM counts its references, so it can outlive the registration: detached,
// it refuses everything.
class OleDropTarget final : public IDropTarget {
public:
    OleDropTarget(HWND window, const Callables& callables) : window_(window), callables_(&callables) {}

    void detach() { callables_ = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
        files_ = filesOf(data);
        return answer(&Callables::dragOver, point, effect);
    }

    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override {
        return answer(&Callables::dragOver, point, effect);
    }

    HRESULT STDMETHODCALLTYPE DragLeave() override {
        files_.clear();
        if (callables_)
            guarded([this] { callables_->leave(); });
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
        files_ = filesOf(data);
        const HRESULT result = answer(&Callables::drop, point, effect);
        files_.clear();
        return result;
    }

private:
    ~OleDropTarget() = default; // only Release deletes

    using Answer = std::function<bool(double, double, const FileList&)> Callables::*;

    HRESULT answer(Answer callable, POINTL screen, DWORD* effect) {
        if (!effect)
            return E_INVALIDARG;
        bool taken = false;
        if (callables_ && !files_.empty()) {
            POINT client{screen.x, screen.y};
            ScreenToClient(window_, &client);
            guarded([&] { taken = (callables_->*callable)(client.x, client.y, files_); });
        }
        *effect = effectOf(taken);
        return S_OK;
    }

    // OLE is C below us: nothing may be thrown back into it.
    template <typename Fn> static void guarded(Fn&& fn) noexcept {
        try {
            fn();
        } catch (...) {
        }
    }

    HWND window_;
    const Callables* callables_;
    ULONG references_ = 1;
    FileList files_;
};

struct ReleaseReference {
    void operator()(OleDropTarget* target) const noexcept { target->Release(); }
};

LRESULT CALLBACK dropFilesProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data);

} // namespace

struct DropTarget::Registration {
    // The target is made first: nothing after the subclass may throw.
    Registration(HWND handle, Callables calls)
        : window(handle), callables(std::move(calls)), target(new OleDropTarget(handle, callables)) {
        SetWindowSubclass(window, dropFilesProc, subclassId, reinterpret_cast<DWORD_PTR>(&callables));
        DragAcceptFiles(window, TRUE);
        // Fails when the host's thread chose the multithreaded COM apartment;
        // the shell's message still works then.
        oleInitialized = SUCCEEDED(OleInitialize(nullptr));
        if (!oleInitialized || FAILED(RegisterDragDrop(window, target.get())))
            target.reset();
    }

    ~Registration() {
        if (target) {
            RevokeDragDrop(window);
            target->detach();
            target.reset();
        }
        if (oleInitialized)
            OleUninitialize();
        DragAcceptFiles(window, FALSE);
        RemoveWindowSubclass(window, dropFilesProc, subclassId);
    }

    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    HWND window;
    Callables callables;
    bool oleInitialized = false;
    std::unique_ptr<OleDropTarget, ReleaseReference> target;
};

namespace {

LRESULT CALLBACK dropFilesProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    switch (message) {
    case WM_DROPFILES: {
        const auto drop = reinterpret_cast<HDROP>(wParam);
        POINT point{};
        DragQueryPoint(drop, &point);
        const FileList files = filesOf(drop);
        DragFinish(drop);
        if (!files.empty()) {
            try {
                reinterpret_cast<const Callables*>(data)->drop(point.x, point.y, files);
            } catch (...) {
                // The drop is lost; the window goes on.
            }
        }
        return 0;
    }
    case WM_NCDESTROY:
        // The window goes before the registration: OLE must not keep calling
        // a target registered for a window that no longer exists.
        RevokeDragDrop(window);
        RemoveWindowSubclass(window, dropFilesProc, subclassId);
        return DefSubclassProc(window, message, wParam, lParam);
    default:
        return DefSubclassProc(window, message, wParam, lParam);
    }
}

} // namespace

DropTarget::DropTarget(std::uintptr_t window, DragOver dragOver, Leave leave, Drop drop)
    : registration_(std::make_unique<Registration>(reinterpret_cast<HWND>(window),
                                                   Callables{std::move(dragOver), std::move(leave), std::move(drop)})) {
}

DropTarget::~DropTarget() = default;

} // namespace kit::ui
