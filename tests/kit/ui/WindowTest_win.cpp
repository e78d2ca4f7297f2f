// The editor window on Windows: a parent that is gone, and files dragged
// onto the editor through OLE and through the shell's WM_DROPFILES.
#include "tests/kit/ui/WindowFixture.h"

#include "tests/host/DraggedFiles_win.h"

namespace windowtest {

namespace {

using testhost::DraggedFiles;
using testhost::dropBlock;

const std::vector<std::wstring> samples{L"C:\\samples\\kick ü.wav", L"C:\\ドラム\\snare.wav"};
const kit::ui::FileList samplesUtf8{"C:\\samples\\kick \xC3\xBC.wav",
                                    "C:\\\xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0\\snare.wav"};

class WindowDropTest : public WindowTest {
protected:
    HWND editor() const { return reinterpret_cast<HWND>(child()); }

    IDropTarget* oleTarget() const { return testhost::registeredDropTarget(editor()); }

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
