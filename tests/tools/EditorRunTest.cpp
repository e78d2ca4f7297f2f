// pumo-render --editor where no editor can open: the run says why.
#include "RenderFixture.h"
#include "tests/host/OwnXServer.h"

#include <cstdlib>

namespace {

// A display number no server here listens on.
std::string unusedDisplay() {
    // An arbitrary high start; the loop below moves on from it if the number is taken.
    int number = 4000;
    // Either trace of a server rules the number out: its socket or its lock file.
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        ++number;
    }
    return ":" + std::to_string(number);
}

// Exit code 1 and the exact text are required, with nothing on standard output.
void expectRefusal(const std::string& message) {
    const rendertest::RunResult result = rendertest::runTool({"--editor", "--seconds", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "pumo-render: " + message + "\n");
    EXPECT_EQ(result.out, "");
}

TEST(RenderEditor, SaysThatNoDisplayIsNamed) {
    ::unsetenv("DISPLAY");
    // A variable that is unset and one that is set but empty must give the same message, hence the
    // two runs.
    expectRefusal("--editor needs an X display, and DISPLAY names none");
    ::setenv("DISPLAY", "", 1);
    expectRefusal("--editor needs an X display, and DISPLAY names none");
}

TEST(RenderEditor, SaysWhichDisplayItCannotConnectTo) {
    const std::string display = unusedDisplay();
    ::setenv("DISPLAY", display.c_str(), 1);
    // The display is quoted in the message just as DISPLAY holds it, for example ":4000".
    expectRefusal("--editor cannot connect to the X display \"" + display + "\"");
}

TEST(RenderEditor, SaysThatThePluginRefusedTheWindow) {
    // Windows open on this server, OpenGL does not.
    const kittest::OwnXServer server({"-extension", "GLX", "-screen", "0", "640x480x24"});
    // Where the server cannot start, the test is skipped instead of failing.
    if (!server.display()) {
        GTEST_SKIP() << "Xvfb did not start";
    }
    ::setenv("DISPLAY", server.display()->c_str(), 1);
    expectRefusal("the plug-in refused the x11 window it was given for its editor");
}

} // namespace
