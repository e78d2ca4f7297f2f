/*
 * Drives the editor's ticks on Linux by registering a handler with the run loop that the host's
 * plug-in frame offers. The loop calls onTimer, which finds the RunLoopTimer through its face and
 * runs the tick function. The destructor unregisters, so the host's loop is not left with a
 * pointer to a handler that is gone.
 */
#include "kit/vst3/EditorTimer.h"

namespace kit::vst3 {

namespace {

// The timer handler the run loop calls; its life is the EditorTimer's, not counted.
class RunLoopTimer final : public EditorTimer {
public:
    explicit RunLoopTimer(std::function<void()> tick) : tick_(std::move(tick)) {}
    ~RunLoopTimer() override {
        // Without a registration there is nothing to undo, and loop_ may be null.
        if (registered_)
            loop_->unregister_timer(loop_.get(), handler());
    }
    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;

    // Registers with the run loop the frame offers; false when it offers none or refuses.
    bool start(v3_plugin_frame** frame) {
        queryHost(frame, v3_run_loop_iid, loop_);
        registered_ = loop_ && loop_->register_timer(loop_.get(), handler(), periodMs) == V3_OK;
        return registered_;
    }

private:
    static RunLoopTimer& self(void* face) { return objectOf<RunLoopTimer>(face); }

    static v3_result V3_API query(void* face, const v3_tuid iid, void** object) {
        if (!object)
            return invalidArgument;
        const bool known = sameId(iid, v3_funknown_iid) || sameId(iid, v3_timer_handler_iid);
        *object = known ? face : nullptr;
        return known ? v3_result{V3_OK} : noInterface;
    }
    static std::uint32_t V3_API count(void*) { return 1; }
    static void V3_API onTimer(void* face) { self(face).tick_(); }

    static constexpr v3_timer_handler_cpp table{{query, count, count}, {onTimer}};

    // The face starts with its table pointer, which is what lets its address pass as a
    // v3_timer_handler**.
    v3_timer_handler** handler() { return static_cast<v3_timer_handler**>(static_cast<void*>(&face_)); }

    Face face_{&table, this};
    HostRef<v3_run_loop> loop_;
    std::function<void()> tick_;
    bool registered_ = false;
};

} // namespace

std::unique_ptr<EditorTimer> EditorTimer::start(v3_plugin_frame** frame, std::function<void()> tick) {
    auto timer = std::make_unique<RunLoopTimer>(std::move(tick));
    if (!timer->start(frame))
        return nullptr;
    return timer;
}

} // namespace kit::vst3
