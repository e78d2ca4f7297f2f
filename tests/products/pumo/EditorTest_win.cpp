// The editor on Windows: no widget of the ducker takes files, so a drag onto
// its window is refused, through OLE and through the shell's WM_DROPFILES,
// and a drop changes nothing.
#include "tests/products/pumo/EditorFixture.h"

#include "tests/host/DraggedFiles_win.h"

namespace editortest {

TEST_F(EditorTest, FilesDraggedOntoTheEditorAreRefusedAndADropDoesNothing) {
    open();
    fireTimers(3);
    const auto editor = reinterpret_cast<HWND>(hostWindow->child());
    IDropTarget* target = testhost::registeredDropTarget(editor);
    ASSERT_NE(target, nullptr);
    const std::string before = saved();

    testhost::DraggedFiles data({L"C:\\samples\\kick.wav"});
    POINT point{260, 300};
    ClientToScreen(editor, &point);
    for (const int step : {0, 1, 2}) {
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        const HRESULT result = step == 0   ? target->DragEnter(&data, MK_LBUTTON, {point.x, point.y}, &effect)
                               : step == 1 ? target->DragOver(MK_LBUTTON, {point.x, point.y}, &effect)
                                           : target->Drop(&data, 0, {point.x, point.y}, &effect);
        EXPECT_EQ(result, S_OK) << "step " << step;
        EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE}) << "step " << step;
    }
    SendMessageW(editor, WM_DROPFILES, reinterpret_cast<WPARAM>(testhost::dropBlock({L"C:\\kick.wav"}, {260, 300})), 0);
    fireTimers(3);
    EXPECT_EQ(saved(), before);
    destroy();
}

} // namespace editortest
