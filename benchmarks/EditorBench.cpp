// What the open editor costs: a drawn frame while audio runs and the depth
// moves at every tick (as under automation, so that every tick draws), and a
// tick while nothing changes, which must draw nothing. Needs an X display: xvfb-run -a
// editor_bench. CPU time is the whole process's, so that the GL driver's
// threads count too.
#include "kit/ui/Window.h"
#include "products/pumo/plugin/Pumo.h"
#include "products/pumo/tables/PumoDescriptor.h"
#include "products/pumo/tables/PumoParams.h"
#include "tools/host/SilentHost.h"
#include "tools/render/DemoSignal.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

const clap_host host = tools::silentHost("bench");
constexpr std::uint32_t tickFrames = 768; // 16 ms at 48 kHz: the audio between two ticks
constexpr int warmUpTicks = 120;
constexpr int stillTicks = 60;       // ticks without a frame that count as idle
constexpr int maxWaitingTicks = 600; // ten seconds of host timer

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A ducker on the demo's bass with the kick on its sidechain, its editor
// open in a mapped window that stands in for the host's.
class OpenEditor {
public:
    explicit OpenEditor(Display* display)
        : display_(display), parent_(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 800, 0, 0, 0)),
          demo_(render::makeDemo()) {
        XMapWindow(display_, parent_);
        XSync(display_, False);
        pumo_.setParam(qop::Source, 0);
        pumo_.activate(48000.0);
        pumo_.openEditor();
        clap_window window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent_;
        editor().setParent(window);
        editor().show();
        // The first frames compile shaders; the window's frame average
        // forgets them over the frames that follow.
        for (int tick = 0; tick < warmUpTicks; ++tick) {
            playTick();
            moveDepth();
            editor().tick();
        }
    }
    ~OpenEditor() {
        pumo_.closeEditor();
        XDestroyWindow(display_, parent_);
        XSync(display_, False);
    }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    kit::ui::Window& editor() { return *pumo_.editor(); }

    // Ticks at the host's pace until nothing has been drawn for a while: the
    // trails fade out over real time after the sound ends.
    void waitUntilStill(bool processSilence) {
        int still = 0;
        for (int tick = 0; tick < maxWaitingTicks && still < stillTicks; ++tick) {
            const int frames = editor().frameCount();
            idleTick(processSilence);
            still = editor().frameCount() == frames ? still + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }

    // A host that stopped playing either keeps processing silence or stops
    // processing altogether; either way nothing the editor shows changes.
    void idleTick(bool processSilence) {
        if (processSilence) {
            kit::ProcessBlock block{silence_.data(), silence_.data(), outL_.data(),    outR_.data(),
                                    tickFrames,      silence_.data(), silence_.data(), {}};
            pumo_.process(block);
        }
        editor().tick();
    }

    void moveDepth() {
        depth_ = depth_ <= -24.0 ? -12.0 : depth_ - 0.5;
        pumo_.params().set(qop::Depth, depth_);
    }

    void playTick() {
        if (position_ + tickFrames > render::demoFrames)
            position_ = 0;
        kit::ProcessBlock block{demo_.bass.left.data() + position_,
                                demo_.bass.right.data() + position_,
                                outL_.data(),
                                outR_.data(),
                                tickFrames,
                                demo_.kick.left.data() + position_,
                                demo_.kick.right.data() + position_,
                                {}};
        pumo_.process(block);
        position_ += tickFrames;
    }

private:
    Display* display_;
    ::Window parent_;
    render::DemoTracks demo_;
    qop::Pumo pumo_{&host, &qop::pumoDescriptor};
    const std::vector<float> silence_ = std::vector<float>(tickFrames, 0.0f);
    std::vector<float> outL_ = std::vector<float>(tickFrames);
    std::vector<float> outR_ = std::vector<float>(tickFrames);
    std::size_t position_ = 0;
    double depth_ = -12.0;
};

class XConnection {
public:
    XConnection() : display_(XOpenDisplay(nullptr)) {}
    ~XConnection() {
        if (display_)
            XCloseDisplay(display_);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    Display* get() const { return display_; }

private:
    Display* display_;
};

void editorFrameAtEveryTick(benchmark::State& state) {
    const XConnection display;
    if (!display.get()) {
        state.SkipWithError("no X display");
        return;
    }
    OpenEditor open(display.get());
    const int framesBefore = open.editor().frameCount();
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        open.playTick();
        open.moveDepth();
        open.editor().tick();
    }
    const double cpu = processCpuSeconds() - cpuBefore;
    const int frames = open.editor().frameCount() - framesBefore;
    state.counters["frames_per_tick"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_frame"] = frames > 0 ? cpu * 1e3 / frames : 0.0;
    state.counters["window_avg_frame_ms"] = open.editor().averageFrameSeconds() * 1e3;
}
BENCHMARK(editorFrameAtEveryTick)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Argument 1: the host processes silence meanwhile; 0: it stopped processing.
void editorIdleTick(benchmark::State& state) {
    const XConnection display;
    if (!display.get()) {
        state.SkipWithError("no X display");
        return;
    }
    const bool processSilence = state.range(0) == 1;
    OpenEditor open(display.get());
    open.waitUntilStill(processSilence);
    const int framesBefore = open.editor().frameCount();
    for (auto _ : state)
        open.idleTick(processSilence);
    state.counters["frames_drawn"] = open.editor().frameCount() - framesBefore; // must stay 0
}
BENCHMARK(editorIdleTick)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
