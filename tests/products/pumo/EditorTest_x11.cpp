// The editor on X11: a desktop drag finds no drop target, and pumo-render
// runs the editor with capture mode from its own environment.
#include "tests/products/pumo/EditorFixture.h"

// Xlib after our own headers: it defines macros such as None and Status.
#include <X11/Xlib.h>

#include <sys/wait.h>

#include <cstdio>
#include <memory>

namespace editortest {

// Without XdndAware on its window, a desktop drag shows that nothing can be
// dropped on the editor, and no drop reaches it.
TEST_F(EditorTest, TheEditorsWindowIsNoPlaceToDropFiles) {
    open();
    fireTimers(3);
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> connection(XOpenDisplay(nullptr), &XCloseDisplay);
    Display* display = connection.get();
    ASSERT_NE(display, nullptr);
    const auto editor = static_cast<::Window>(hostWindow->child());
    ASSERT_NE(editor, 0u);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, editor, XInternAtom(display, "XdndAware", False), 0, 1, False,
                                 AnyPropertyType, &type, &format, &items, &remaining, &data),
              Success);
    if (data)
        XFree(data);
    EXPECT_EQ(type, static_cast<Atom>(None));
    EXPECT_EQ(items, 0u);
    destroy();
}

// pumo-render plays the demo with the Duck instance's editor open; capture
// mode's variables reach the module through the tool's environment.
TEST_F(EditorTest, RenderEditorRuns) {
    const TemporaryFolder folder;
    const fs::path framesFolder = folder.path() / "frames";
    fs::create_directory(framesFolder);
    const std::string command = "KIT_SHOT=" + (folder.path() / "shot.png").string() +
                                " KIT_SHOT_FRAMES=" + framesFolder.string() + " " + PUMO_RENDER_PATH +
                                " --editor --seconds 1 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> chunk{};
    while (const std::size_t read = std::fread(chunk.data(), 1, chunk.size(), pipe))
        output.append(chunk.data(), read);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("   frames: "), std::string::npos) << output;
    EXPECT_GT(std::distance(fs::directory_iterator(framesFolder), fs::directory_iterator()), 0);
}

} // namespace editortest
