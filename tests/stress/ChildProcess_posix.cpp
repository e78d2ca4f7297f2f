/*
 * Runs a function in a forked child and tracks how that child ends. start forks; the child
 * installs a SIGTERM handler, runs the body and leaves through _exit, while the parent gets an
 * object holding the process id. poll collects the exit status once and keeps it in exit_, and
 * from then on no signal is sent to that id. The body has to look at stopRequested() regularly, as
 * askToStop only sets a flag in the child.
 */
#include "tests/stress/ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <system_error>
#include <thread>
#include <utility>

namespace stress {

namespace {

constexpr int noChild = -1;
// What a child answers when its body threw.
constexpr int bodyThrew = 70;

std::atomic<bool> stopSignalled{false};
pid_t parentId = 0;

static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void noteStop(int) {
    stopSignalled.store(true, std::memory_order_relaxed);
}

void listenForStop() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

[[noreturn]] void runChild(const std::function<int()>& body) {
    listenForStop();
    // Stays in place when the body throws, so the parent sees exit 70 and not a clean exit.
    int code = bodyThrew;
    try {
        code = body();
    } catch (const std::exception& error) {
        std::cerr << "bus_stress: process " << ::getpid() << ": " << error.what() << "\n";
    }
    std::cerr.flush();
    // No destructors or exit handlers of the parent's copy run here.
    ::_exit(code);
}

// Expects the status of a child that has ended. waitpid is called here without WUNTRACED, so a
// stopped child is not reported, and what was not signalled has exited.
ChildExit exitOf(int status) {
    if (WIFSIGNALED(status))
        return {true, WTERMSIG(status)};
    return {false, WEXITSTATUS(status)};
}

} // namespace

bool ChildExit::isHardKill() const {
    return bySignal && number == SIGKILL;
}

std::string ChildExit::text() const {
    if (!bySignal)
        return "exit " + std::to_string(number);
    return "signal " + std::to_string(number) + " (" + ::strsignal(number) + ")";
}

ChildProcess ChildProcess::start(const std::function<int()>& body) {
    // Set before the fork so that the child inherits it and can compare it with getppid().
    parentId = ::getpid();
    // Anything buffered would otherwise be written twice.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t id = ::fork();
    if (id < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (id == 0)
        runChild(body);
    return ChildProcess(id);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, noChild)), exit_(std::move(other.exit_)) {}

ChildProcess::~ChildProcess() {
    // A moved-from object has no child, and one with exit_ set has already been collected. The
    // system may have given that id to another process, so it must not be signalled or waited for
    // again.
    if (id_ == noChild || exit_)
        return;
    // Killed first, so that the blocking wait below ends soon; the wait keeps the child from
    // staying behind as a zombie.
    killHard();
    ::waitpid(id_, nullptr, 0);
}

void ChildProcess::killHard() {
    if (!exit_)
        ::kill(id_, SIGKILL);
}

void ChildProcess::askToStop() {
    if (!exit_)
        ::kill(id_, SIGTERM);
}

std::optional<ChildExit> ChildProcess::poll() {
    if (exit_)
        return exit_;
    int status = 0;
    // With WNOHANG the result is 0 while the child runs, which leaves exit_ empty. A successful
    // call uses the status up, so it has to be stored here.
    if (::waitpid(id_, &status, WNOHANG) == id_)
        exit_ = exitOf(status);
    return exit_;
}

std::optional<ChildExit> ChildProcess::waitFor(std::chrono::milliseconds patience) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    // poll comes first in the condition, so an ended child is noticed even with a patience of 0.
    while (!poll() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return exit_;
}

bool stopRequested() {
    // When the parent dies the child is handed to another process, and getppid() no longer
    // matches. In the parent itself this comparison says nothing useful.
    return stopSignalled.load(std::memory_order_relaxed) || ::getppid() != parentId;
}

} // namespace stress
