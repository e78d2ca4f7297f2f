// The editor window on Windows: a parent that is gone, and files dragged
// onto the editor through OLE and through the shell's WM_DROPFILES.
#include "tests/kit/ui/WindowFixture.h"

#include "kit/core/WideText_win.h"

#include <windows.h>

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

namespace windowtest {

namespace {

// Files as the shell hands them over: a DROPFILES header, then each wide
// name with its terminator, then one more terminator.
HGLOBAL dropBlock(const std::vector<std::wstring>& files, POINT clientPoint) {
    std::wstring names;
    for (const std::wstring& file : files)
        names += file + L'\0';
    names += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    header->pFiles = sizeof(DROPFILES);
    header->pt = clientPoint;
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    return block;
}

// The data of a drag from the desktop: the files as CF_HDROP, nothing else;
// without files no CF_HDROP either, as when text is dragged. It lives on the
// test's stack, so its count is only for show.
class DraggedFiles final : public IDataObject {
public:
    explicit DraggedFiles(std::vector<std::wstring> files) : files_(std::move(files)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!IsEqualIID(id, IID_IUnknown) && !IsEqualIID(id, IID_IDataObject)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IDataObject*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (files_.empty() || format->cfFormat != CF_HDROP || (format->tymed & TYMED_HGLOBAL) == 0)
            return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = dropBlock(files_, {});
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return !files_.empty() && format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::vector<std::wstring> files_;
};

const std::vector<std::wstring> samples{L"C:\\samples\\kick ü.wav", L"C:\\ドラム\\snare.wav"};
const kit::ui::FileList samplesUtf8{"C:\\samples\\kick \xC3\xBC.wav", "C:\\\xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0\\snare.wav"};

class WindowDropTest : public WindowTest {
protected:
    HWND editor() const { return reinterpret_cast<HWND>(child()); }

    // Where OLE keeps the target registered for a window, as its drag loop finds it.
    IDropTarget* oleTarget() const { return static_cast<IDropTarget*>(GetPropW(editor(), L"OleDropTargetInterface")); }

    // OLE hands over screen points.
    POINTL onScreen(int x, int y) const {
        POINT point{x, y};
        ClientToScreen(editor(), &point);
        return {point.x, point.y};
    }

    // Each answer of the target: its result and the effect it chose.
    DWORD enter(DraggedFiles& data, int x, int y) {
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        EXPECT_EQ(oleTarget()->DragEnter(&data, MK_LBUTTON, onScreen(x, y), &effect), S_OK);
        return effect;
    }
    DWORD over(int x, int y) {
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        EXPECT_EQ(oleTarget()->DragOver(MK_LBUTTON, onScreen(x, y), &effect), S_OK);
        return effect;
    }
    DWORD drop(DraggedFiles& data, int x, int y) {
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        EXPECT_EQ(oleTarget()->Drop(&data, 0, onScreen(x, y), &effect), S_OK);
        return effect;
    }

    void shellDrop(int x, int y) {
        SendMessageW(editor(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropBlock(samples, {x, y})), 0);
    }
};

} // namespace

TEST_F(WindowTest, RefusesAParentThatIsGone) {
    const clap_window gone = hostWindow->clapWindow();
    hostWindow->destroyWindow();
    EXPECT_FALSE(window().setParent(gone));
    EXPECT_FALSE(window().isRealized());
    window().show();
    window().tick();
    plugin.closeEditor();
    EXPECT_EQ(plugin.editor(), nullptr);
}

// No widget of the editor takes files: the pointer shows that nothing can be
// dropped, and a drop changes nothing.
TEST_F(WindowDropTest, FilesDraggedOntoTheEditorAreRefusedAndADropDoesNothing) {
    open(2.0);
    ASSERT_NE(oleTarget(), nullptr);
    DraggedFiles data(samples);
    EXPECT_EQ(enter(data, 40, 120), DWORD{DROPEFFECT_NONE});
    EXPECT_EQ(over(50, 130), DWORD{DROPEFFECT_NONE});
    EXPECT_EQ(drop(data, 50, 130), DWORD{DROPEFFECT_NONE});
    shellDrop(50, 130);
    window().tick();

    EXPECT_TRUE(plugin.log.drops.empty());
    EXPECT_EQ(window().view().fileDropTarget(), nullptr);
    EXPECT_EQ(plugin.params().get(0), 50.0);
    EXPECT_EQ(plugin.history().undoSteps(), 0u);
}

// The mechanism under the refusal: a widget that takes files is offered them
// where they are, in view units, as UTF-8.
TEST_F(WindowDropTest, AWidgetThatTakesFilesGetsThemWhereTheyAreDropped) {
    plugin.log.takesFiles = true;
    open(2.0);
    ASSERT_NE(oleTarget(), nullptr);
    DraggedFiles data(samples);
    EXPECT_EQ(enter(data, 40, 120), DWORD{DROPEFFECT_COPY});
    EXPECT_EQ(over(40, 20), DWORD{DROPEFFECT_NONE}) << "over the header, which takes none";
    EXPECT_EQ(oleTarget()->DragLeave(), S_OK);
    EXPECT_EQ(enter(data, 40, 120), DWORD{DROPEFFECT_COPY});
    EXPECT_EQ(drop(data, 40, 120), DWORD{DROPEFFECT_COPY});
    EXPECT_EQ(plugin.log.drops, std::vector<kit::ui::FileList>{samplesUtf8});

    shellDrop(40, 120);
    shellDrop(40, 20);
    EXPECT_EQ(plugin.log.drops, (std::vector<kit::ui::FileList>{samplesUtf8, samplesUtf8}));
    DraggedFiles text({});
    EXPECT_EQ(enter(text, 40, 120), DWORD{DROPEFFECT_NONE}) << "a drag of something other than files";
}

} // namespace windowtest
