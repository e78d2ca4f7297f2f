/*
 * Runs Xvfb as a child process and learns its display number over a pipe. The child inherits the
 * write end, which -displayfd names, while the constructor blocks on the read end until a line or
 * end of file arrives. The destructor ends the child and reaps it.
 */
#include "tests/host/OwnXServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

extern char** environ;

namespace kittest {

namespace {

// The server writes its display number and a newline once it takes connections.
std::optional<std::string> displayWritten(int descriptor) {
    std::string number;
    std::array<char, 16> chunk{};
    while (number.find('\n') == std::string::npos) {
        const ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        number.append(chunk.data(), static_cast<std::size_t>(got));
    }
    // "99\n" gives ":99".
    return ":" + number.substr(0, number.find('\n'));
}

} // namespace

OwnXServer::OwnXServer(std::vector<std::string> arguments) {
    std::array<int, 2> pipe{};
    if (::pipe(pipe.data()) != 0)
        return;
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(pipe[1]), "-nolisten", "tcp"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // These pointers reach into args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
        pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    // The parent's own write end must be closed by now, or a server that died would leave this
    // read waiting forever.
    display_ = displayWritten(pipe[0]);
    ::close(pipe[0]);
}

OwnXServer::~OwnXServer() {
    // kill with pid 0 would signal the test's own process group.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

} // namespace kittest
