// What the open editor costs a host that has no GPU, as the host sees it: the
// built module is loaded through clap_entry, the demo plays in real time
// through a Send and a Duck instance (as pumo-render --editor plays it) and
// the Duck instance's editor is open in a window of its own, ticked every
// 16 ms. For each case it reports the CPU time of the whole process (all
// threads: the GL driver's rasteriser threads too) per frame drawn, the
// editor thread's part of it, the frames each tick drew (1 unless the editor
// thins its redraws) and the cores kept busy. Frames are counted at the
// buffer swap, or the copy from the back buffer, that shows them. Then the
// host stops playing: once the display has settled, the editor must draw nothing.
//
// Needs an X display as large as the editor at 200 %:
//   xvfb-run -a -s "-screen 0 1280x1400x24" editor_frame_cost [--seconds N] [--cases TEXT] [--plugin PATH]
// --plugin measures another build of the module (an older one, say) with the
// same host. --frames N draws that many frames instead, each after a 60th of a
// second of audio, however long a frame takes: for instruction counts under
// valgrind --tool=callgrind that compare between builds (with KIT_SHOT_FRAMES
// set, the editor's animations step by a 60th too, and every run draws the same).
#include "tools/host/ModuleLoader.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/EditorHost.h"
#include "tools/render/EditorWindow.h"
#include "tools/render/RenderSession.h"

#include <GL/glx.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::atomic<long> swaps{0};

} // namespace

namespace {

// The GL library's own definition of a function the executable replaces.
template <typename Function> Function nextInGlx(const char* name) {
    void* library = dlopen("libGLX.so.0", RTLD_LAZY | RTLD_NOLOAD);
    auto* function = reinterpret_cast<Function>(library ? dlsym(library, name) : nullptr);
    if (!function)
        std::abort();
    return function;
}

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
CopySubBuffer glxCopySubBuffer = nullptr;

void countedCopySubBuffer(Display* display, GLXDrawable drawable, int x, int y, int width, int height) {
    swaps.fetch_add(1, std::memory_order_relaxed);
    glxCopySubBuffer(display, drawable, x, y, width, height);
}

} // namespace

// The module's frames come here first (the executable's definitions are found before the GL
// library's, which the module has loaded): each one it shows, as a buffer swap or, where the
// editor shows part of the window, as a copy from the back buffer.
extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    using Swap = void (*)(Display*, GLXDrawable);
    static const auto next = nextInGlx<Swap>("glXSwapBuffers");
    swaps.fetch_add(1, std::memory_order_relaxed);
    next(display, drawable);
}

extern "C" __attribute__((visibility("default"))) __GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name) {
    using Lookup = __GLXextFuncPtr (*)(const GLubyte*);
    static const auto next = nextInGlx<Lookup>("glXGetProcAddressARB");
    __GLXextFuncPtr found = next(name);
    if (!found || std::strcmp(reinterpret_cast<const char*>(name), "glXCopySubBufferMESA") != 0)
        return found;
    glxCopySubBuffer = reinterpret_cast<CopySubBuffer>(found);
    return reinterpret_cast<__GLXextFuncPtr>(&countedCopySubBuffer);
}

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
constexpr auto tickPeriod = std::chrono::milliseconds(16);
constexpr double warmUpSeconds = 3.0; // shaders compile, the frame average settles
constexpr double settleLimitSeconds = 20.0;
constexpr double stillSeconds = 2.0; // no frame for this long: the display has settled
constexpr int fixedFramesPerSecond = 60;
constexpr double fixedPrerollSeconds = 4.0; // the waveform's whole width, taken in at the first frame
constexpr int fixedWarmUpFrames = 10;
constexpr int maxTicksPerFrame = 1000;

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Counters at one moment; differences of two make the figures of a stretch.
struct Reading {
    long frames = 0;
    long ticks = 0;
    double process = 0.0;
    double thread = 0.0;
    Clock::time_point wall;

    static Reading now(long ticks) {
        return {swaps.load(std::memory_order_relaxed), ticks, processCpuSeconds(), threadCpuSeconds(), Clock::now()};
    }
};

void printHeader() {
    std::printf("%-28s %6s %6s %11s %18s %17s %10s\n", "case", "frames", "ticks", "frames/tick", "process ms/frame",
                "editor ms/frame", "cores busy");
}

void printRow(const std::string& name, const Reading& from, const Reading& to) {
    const long frames = to.frames - from.frames;
    const long ticks = to.ticks - from.ticks;
    const double process = to.process - from.process;
    const double wall = Seconds(to.wall - from.wall).count();
    const double perFrame = frames > 0 ? 1e3 / static_cast<double>(frames) : 0.0;
    std::printf("%-28s %6ld %6ld %11.2f %18.1f %17.1f %10.2f\n", name.c_str(), frames, ticks,
                ticks > 0 ? static_cast<double>(frames) / static_cast<double>(ticks) : 0.0, process * perFrame,
                (to.thread - from.thread) * perFrame, wall > 0.0 ? process / wall : 0.0);
    std::fflush(stdout);
}

// A state text read by the plug-in as a project's.
bool loadState(const clap_plugin_t* plugin, std::string_view text) {
    const auto* state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    if (!state)
        return false;
    struct Source {
        std::string_view text;
        std::size_t at = 0;
    } source{text};
    const clap_istream_t stream{&source, [](const clap_istream_t* self, void* buffer, std::uint64_t size) {
                                    auto& from = *static_cast<Source*>(self->ctx);
                                    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(size),
                                                                                    from.text.size() - from.at);
                                    std::memcpy(buffer, from.text.data() + from.at, count);
                                    from.at += count;
                                    return static_cast<std::int64_t>(count);
                                }};
    return state->load(plugin, &stream);
}

// The plug-in's editor embedded in a window of its own, for as long as this lives.
class OpenEditor {
public:
    OpenEditor(const clap_plugin_t* plugin, render::EditorHost& host)
        : plugin_(plugin), gui_(static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI))) {
        const char* api = render::EditorWindow::api();
        if (!gui_ || !gui_->create(plugin, api, false))
            throw std::runtime_error("the plug-in shows no editor");
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        gui_->get_size(plugin, &width, &height);
        window_ = std::make_unique<render::EditorWindow>("Pumo", width, height);
        const clap_window_t parent = window_->clapWindow();
        if (!gui_->set_parent(plugin, &parent) || !gui_->show(plugin))
            throw std::runtime_error("the plug-in's editor cannot be shown");
        host.onResize = [this](std::uint32_t newWidth, std::uint32_t newHeight) {
            window_->resize(newWidth, newHeight);
            return true;
        };
    }
    ~OpenEditor() { gui_->destroy(plugin_); } // before the window it lives in
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    // Takes the window's own events, as a host's event loop would.
    void pumpEvents() { window_->closed(); }

private:
    const clap_plugin_t* plugin_;
    const clap_plugin_gui_t* gui_;
    std::unique_ptr<render::EditorWindow> window_;
};

// The demo looped, with the editor open: a host's 16 ms timer, and before each
// tick as many blocks as the clock demands while the host plays.
class Performance {
public:
    Performance(const tools::ClapModule& module, const render::SessionTracks& tracks, bool send, double zoom)
        : session_(module, 1, host_.clapHost()), tracks_(tracks) {
        if (send) {
            const render::ParamSetting sendMode{render::paramKeys[render::paramId("mode")], "Send"};
            session_.applyToDucks(std::span(&sendMode, 1));
        }
        if (!loadState(plugin(), "kit-state 1\nui.zoom=" + std::to_string(zoom) + "\n"))
            throw std::runtime_error("the plug-in refused the zoom");
        session_.start(render::demoSampleRate);
        editor_.emplace(plugin(), host_);
        started_ = Clock::now();
        nextTick_ = started_;
    }

    const clap_plugin_t* plugin() const { return session_.duckPlugin(0); }
    long ticks() const { return ticks_; }

    void run(double seconds) {
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
        while (Clock::now() < end)
            tick();
    }

    void preroll(double seconds) { playUntil(played_ + static_cast<std::uint64_t>(seconds * render::demoSampleRate)); }

    // However fast the machine, for instruction counts: before each frame a 60th of a second of
    // audio, then ticks without waiting until the frame is drawn.
    void drawFrames(int count) {
        for (int frame = 0; frame < count; ++frame) {
            playUntil(played_ + render::demoSampleRate / fixedFramesPerSecond);
            const long before = swaps.load();
            for (int tick = 0; tick < maxTicksPerFrame && swaps.load() == before; ++tick)
                step();
        }
    }

    // What the host plays from now on.
    enum class Playing { Demo, Silence, Nothing };

    // The host stops playing the demo; ticks until no frame was drawn for a while.
    bool stopAndSettle(Playing next) {
        playing_ = next;
        const Clock::time_point limit =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(settleLimitSeconds));
        long frames = swaps.load();
        Clock::time_point lastFrame = Clock::now();
        while (Clock::now() < limit) {
            tick();
            if (swaps.load() != frames) {
                frames = swaps.load();
                lastFrame = Clock::now();
            } else if (Seconds(Clock::now() - lastFrame).count() >= stillSeconds) {
                return true;
            }
        }
        return false;
    }

private:
    void tick() {
        if (playing_ != Playing::Nothing)
            playUntil(static_cast<std::uint64_t>(Seconds(Clock::now() - started_).count() * render::demoSampleRate));
        step();
        // Late ticks are not made up, as with a host's timer.
        nextTick_ = std::max(nextTick_ + tickPeriod, Clock::now());
        std::this_thread::sleep_until(nextTick_);
    }

    void step() {
        editor_->pumpEvents();
        host_.fireTimers(plugin());
        ++ticks_;
    }

    void playUntil(std::uint64_t frames) {
        while (played_ < frames) {
            if (playing_ == Playing::Silence) {
                session_.playBlock(silence_, render::blockFrames, scratch_);
                played_ += render::blockFrames;
                continue;
            }
            const auto count = static_cast<std::uint32_t>(
                std::min<std::size_t>(render::blockFrames, tracks_.send.frames() - position_));
            copyBlock(count);
            session_.playBlock(block_, count, scratch_);
            played_ += count;
            position_ = (position_ + count) % tracks_.send.frames();
        }
    }

    // The demo's frames from position_ on, at the start of block_, as the session takes them.
    void copyBlock(std::uint32_t count) {
        const auto copy = [this, count](const render::StereoSignal& from, render::StereoSignal& to) {
            const auto first = static_cast<std::ptrdiff_t>(position_);
            std::copy_n(from.left.begin() + first, count, to.left.begin());
            std::copy_n(from.right.begin() + first, count, to.right.begin());
        };
        copy(tracks_.send, block_.send);
        copy(tracks_.ducks[0], block_.ducks[0]);
    }

    render::EditorHost host_;
    render::RenderSession session_;
    const render::SessionTracks& tracks_;
    // A block of silence on every track; the demo's block being played; what the instances
    // play, which is not kept.
    const render::SessionTracks silence_ = render::SessionTracks::silence(1, render::blockFrames);
    render::SessionTracks block_ = silence_;
    render::SessionTracks scratch_ = silence_;
    std::optional<OpenEditor> editor_;
    Clock::time_point started_;
    Clock::time_point nextTick_;
    std::size_t position_ = 0;
    std::uint64_t played_ = 0;
    long ticks_ = 0;
    Playing playing_ = Playing::Demo;
};

struct Case {
    const char* mode;
    double zoom;
};

struct Options {
    double seconds = 10.0;
    int frames = 0;    // above 0: a fixed sequence of this many frames per case, as drawFrames plays it
    std::string cases; // only the cases whose name holds this text
    std::string plugin = PUMO_CLAP_PATH;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view name = argv[i];
        if (i + 1 == argc)
            throw std::invalid_argument(std::string(name) + " needs a value");
        if (name == "--seconds")
            options.seconds = std::stod(argv[i + 1]);
        else if (name == "--frames")
            options.frames = std::stoi(argv[i + 1]);
        else if (name == "--cases")
            options.cases = argv[i + 1];
        else if (name == "--plugin")
            options.plugin = argv[i + 1];
        else
            throw std::invalid_argument(
                "usage: editor_frame_cost [--seconds N | --frames N] [--cases TEXT] [--plugin PATH]");
    }
    return options;
}

int run(const Options& options) {
    const render::EditorWindow::DesktopConnection desktop = render::EditorWindow::connectToDesktop();
    tools::Loaded<tools::ClapModule> module = tools::ClapModule::load(options.plugin);
    if (!module.value)
        throw std::runtime_error(module.error);
    render::DemoTracks demo = render::makeDemo();
    const render::SessionTracks tracks{std::move(demo.kick), {std::move(demo.bass)}};

    printHeader();
    bool settled = true;
    for (const Case& figure : {Case{"Duck", 1.0}, Case{"Duck", 2.0}, Case{"Send", 1.0}, Case{"Send", 2.0}}) {
        const bool send = std::string_view(figure.mode) == "Send";
        const std::string name =
            std::string(figure.mode) + ", demo, " + std::to_string(std::lround(figure.zoom * 100)) + " %";
        if (name.find(options.cases) == std::string::npos)
            continue;
        Performance performance(*module.value, tracks, send, figure.zoom);
        if (options.frames > 0) {
            performance.preroll(fixedPrerollSeconds);
            performance.drawFrames(fixedWarmUpFrames);
            const Reading start = Reading::now(performance.ticks());
            performance.drawFrames(options.frames);
            printRow(name, start, Reading::now(performance.ticks()));
            continue;
        }
        performance.run(warmUpSeconds);
        const Reading start = Reading::now(performance.ticks());
        performance.run(options.seconds);
        printRow(name, start, Reading::now(performance.ticks()));
        if (send || figure.zoom != 1.0)
            continue;
        // Idle: the host plays silence, or stops processing; either way the display settles.
        for (const auto& [playing, idleName] :
             {std::pair{Performance::Playing::Silence, "Duck, silence, 100 %"},
              std::pair{Performance::Playing::Nothing, "Duck, host stopped, 100 %"}}) {
            const bool still = performance.stopAndSettle(playing);
            settled = settled && still;
            const Reading idleStart = Reading::now(performance.ticks());
            performance.run(options.seconds);
            printRow(std::string(idleName) + (still ? "" : " (unsettled)"), idleStart,
                     Reading::now(performance.ticks()));
        }
    }
    return settled ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(parse(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "editor_frame_cost: %s\n", error.what());
        return 2;
    }
}
