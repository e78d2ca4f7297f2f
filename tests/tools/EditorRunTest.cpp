// pumo-render --editor where no editor can open: the run says why.
#include "RenderFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>

extern char** environ;

namespace {

// An X server of the test's own, without the GLX extension: windows open on it, OpenGL does not.
class ServerWithoutGl {
public:
    // The server gets the write end of the pipe and reports its display number there. A failure on
    // the way leaves display_ empty, which makes the test skip.
    ServerWithoutGl() {
        std::array<int, 2> pipe{};
        if (::pipe(pipe.data()) != 0) {
            return;
        }
        std::vector<std::string> args{
            "Xvfb", "-displayfd", std::to_string(pipe[1]), "-nolisten", "tcp", "-extension", "GLX", "-screen",
            "0",    "640x480x24"};
        // posix_spawnp takes mutable pointers ended by a null. They point into the strings of
        // args, which must stay unchanged until the spawn.
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
            // A failed spawn leaves the pid unspecified; 0 tells the destructor that there is no
            // server to end.
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        // The parent's own write end has to be closed before this read. Otherwise a server that
        // dies early would bring no end of file, and the read would wait for ever.
        display_ = displayWritten(pipe[0]);
        ::close(pipe[0]);
    }
    ~ServerWithoutGl() {
        // A pid of 0 must not reach kill, which would then signal the test's whole process group.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ServerWithoutGl(const ServerWithoutGl&) = delete;
    ServerWithoutGl& operator=(const ServerWithoutGl&) = delete;

    const std::optional<std::string>& display() const { return display_; }

private:
    // The server writes its display number and a newline once it takes connections.
    static std::optional<std::string> displayWritten(int descriptor) {
        // The number can arrive in pieces, so they are gathered up to the newline: "99\n" becomes
        // ":99". End of file or a read error before the newline gives nothing.
        std::string number;
        std::array<char, 16> chunk{};
        while (number.find('\n') == std::string::npos) {
            const ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return std::nullopt;
            }
            number.append(chunk.data(), static_cast<std::size_t>(got));
        }
        return ":" + number.substr(0, number.find('\n'));
    }

    pid_t pid_ = 0;
    std::optional<std::string> display_;
};

// A display number no server here listens on.
std::string unusedDisplay() {
    // Counts up from 4000 until neither a socket nor a lock file bears the number; either one
    // alone marks a display as taken.
    int number = 4000;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        ++number;
    }
    return ":" + std::to_string(number);
}

// The caller sets DISPLAY first. Standard error is compared as a whole, so an extra line, such as
// a warning from a library, fails the test too.
void expectRefusal(const std::string& message) {
    const rendertest::RunResult result = rendertest::runTool({"--editor", "--seconds", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "pumo-render: " + message + "\n");
    EXPECT_EQ(result.out, "");
}

TEST(RenderEditor, SaysThatNoDisplayIsNamed) {
    ::unsetenv("DISPLAY");
    expectRefusal("--editor needs an X display, and DISPLAY names none");
    ::setenv("DISPLAY", "", 1);
    // An empty DISPLAY must be refused with the same message as an unset one.
    expectRefusal("--editor needs an X display, and DISPLAY names none");
}

TEST(RenderEditor, SaysWhichDisplayItCannotConnectTo) {
    const std::string display = unusedDisplay();
    ::setenv("DISPLAY", display.c_str(), 1);
    expectRefusal("--editor cannot connect to the X display \"" + display + "\"");
}

TEST(RenderEditor, SaysThatThePluginRefusedTheWindow) {
    const ServerWithoutGl server;
    if (!server.display()) {
        GTEST_SKIP() << "Xvfb did not start";
    }
    ::setenv("DISPLAY", server.display()->c_str(), 1);
    expectRefusal("the plug-in refused the x11 window it was given for its editor");
}

} // namespace
