#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace stress {

// How a child process ended: its exit code, or the signal that ended it.
struct ChildExit {
    bool bySignal = false;
    int number = 0;

    bool isCleanExit() const { return !bySignal && number == 0; }
    bool isHardKill() const;
    std::string text() const; // "exit 3", "signal 11 (Segmentation fault)"
};

// A process that runs body and ends with its result while the parent goes on.
// A child still running when its object goes is killed, so none outlives the run.
class ChildProcess {
public:
    static ChildProcess start(const std::function<int()>& body); // throws when no process can be made
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();

    // At once and without any chance to clean up, as a host that crashes.
    void killHard();
    // The body sees stopRequested() and returns.
    void askToStop();
    // Without waiting; once ended it keeps answering the same.
    std::optional<ChildExit> poll();
    std::optional<ChildExit> waitFor(std::chrono::milliseconds patience);

private:
    explicit ChildProcess(int id) : id_(id) {}

    int id_;
    std::optional<ChildExit> exit_;
};

// In a child: true once the parent asked it to stop, or once the parent is gone.
bool stopRequested();

} // namespace stress
