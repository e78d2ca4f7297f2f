/*
 * Drives the editor's ticks on Windows from a system timer that is tied to no window. The callback
 * gets a timer id but no object, so a static map leads from the id back to the SystemTimer, whose
 * function is then called. The constructor adds the entry and the destructor takes it out.
 */
#include "kit/vst3/EditorTimer.h"

#include <windows.h>

#include <map>

namespace kit::vst3 {

namespace {

// A thread timer: the host's message loop calls timerCalled with its id.
class SystemTimer final : public EditorTimer {
public:
    explicit SystemTimer(std::function<void()> tick) : tick_(std::move(tick)) {
        id_ = SetTimer(nullptr, 0, static_cast<UINT>(periodMs), timerCalled);
        if (id_ != 0)
            running()[id_] = this;
    }
    ~SystemTimer() override {
        if (id_ == 0)
            return;
        KillTimer(nullptr, id_);
        running().erase(id_);
    }
    SystemTimer(const SystemTimer&) = delete;
    SystemTimer& operator=(const SystemTimer&) = delete;

    bool isRunning() const { return id_ != 0; }

private:
    // Main thread only, as every editor call.
    static std::map<UINT_PTR, SystemTimer*>& running() {
        static std::map<UINT_PTR, SystemTimer*> timers;
        return timers;
    }

    static void CALLBACK timerCalled(HWND, UINT, UINT_PTR id, DWORD) {
        const auto found = running().find(id);
        // An id without an entry is ignored, since a timer message already in the queue can still
        // arrive after KillTimer.
        if (found != running().end())
            found->second->tick_();
    }

    std::function<void()> tick_;
    UINT_PTR id_ = 0;
};

} // namespace

std::unique_ptr<EditorTimer> EditorTimer::start(v3_plugin_frame**, std::function<void()> tick) {
    auto timer = std::make_unique<SystemTimer>(std::move(tick));
    if (!timer->isRunning())
        return nullptr;
    return timer;
}

} // namespace kit::vst3
