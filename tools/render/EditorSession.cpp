#include "tools/render/EditorSession.h"

#include "tools/render/EditorWindow.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace render {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto tickPeriod = std::chrono::milliseconds(16);

// The plug-in's editor embedded in a window of its own, for as long as this lives.
class EmbeddedEditor {
public:
    EmbeddedEditor(const clap_plugin_t* plugin, EditorHost& host) : host_(host), gui_(guiOf(plugin)) {
        EditorWindow::requireDesktop(); // before the plug-in tries and can only say that it failed
        const char* api = EditorWindow::api();
        if (!gui_->is_api_supported(plugin, api, false) || !gui_->create(plugin, api, false)) {
            throw std::runtime_error(std::string("the plug-in shows no editor in an embedded ") + api + " window");
        }
        editor_.reset(plugin);
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (!gui_->get_size(plugin, &width, &height)) {
            throw std::runtime_error("the plug-in's editor has no size");
        }
        window_ = std::make_unique<EditorWindow>("Pumo", width, height);
        const clap_window_t parent = window_->clapWindow();
        if (!gui_->set_parent(plugin, &parent) || !gui_->show(plugin)) {
            throw std::runtime_error("the plug-in's editor cannot be shown");
        }
        // The header's zoom button asks for another size.
        host_.onResize = [this](std::uint32_t newWidth, std::uint32_t newHeight) {
            window_->resize(newWidth, newHeight);
            return true;
        };
    }
    ~EmbeddedEditor() { host_.onResize = nullptr; }
    EmbeddedEditor(const EmbeddedEditor&) = delete;
    EmbeddedEditor& operator=(const EmbeddedEditor&) = delete;

    bool closed() { return window_->closed(); }

private:
    static const clap_plugin_gui_t* guiOf(const clap_plugin_t* plugin) {
        const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
        if (gui == nullptr) {
            throw std::runtime_error("the plug-in has no editor");
        }
        return gui;
    }

    struct Destroy {
        const clap_plugin_gui_t* gui;
        void operator()(const clap_plugin_t* plugin) const noexcept { gui->destroy(plugin); }
    };

    EditorHost& host_;
    const clap_plugin_gui_t* gui_;
    std::unique_ptr<EditorWindow> window_;
    // Declared after the window, so the editor goes first: its window is a child of that one.
    std::unique_ptr<const clap_plugin_t, Destroy> editor_{nullptr, Destroy{gui_}};
};

// Plays the tracks block by block from the start, and from the start again when they end.
class LoopingPlayer {
public:
    LoopingPlayer(RenderSession& session, const SessionTracks& input)
        : session_(session),
          input_(input), scratch_{StereoSignal::silence(blockFrames),
                                  std::vector(input.ducks.size(), StereoSignal::silence(blockFrames))} {}

    void playUntil(std::uint64_t frames) {
        while (played_ < frames) {
            const auto count =
                static_cast<std::uint32_t>(std::min<std::size_t>(blockFrames, input_.send.frames() - position_));
            session_.playBlock(input_, position_, count, scratch_, 0);
            played_ += count;
            position_ = (position_ + count) % input_.send.frames();
        }
    }
    std::uint64_t played() const { return played_; }

private:
    RenderSession& session_;
    const SessionTracks& input_;
    SessionTracks scratch_; // what the instances play is not kept
    std::size_t position_ = 0;
    std::uint64_t played_ = 0;
};

} // namespace

double playWithEditor(RenderSession& session, EditorHost& host, const SessionTracks& input, int sampleRate,
                      std::optional<double> seconds) {
    session.start(input, sampleRate);
    const clap_plugin_t* plugin = session.duckPlugin(0);
    LoopingPlayer player(session, input);
    EmbeddedEditor editor(plugin, host);
    const Clock::time_point started = Clock::now();
    Clock::time_point nextTick = started;
    while (!editor.closed()) {
        const std::chrono::duration<double> elapsed = Clock::now() - started;
        if (seconds && elapsed.count() >= *seconds) {
            break;
        }
        player.playUntil(static_cast<std::uint64_t>(elapsed.count() * sampleRate));
        host.fireTimers(plugin);
        // Late ticks are not made up: the next one comes a period after this.
        nextTick = std::max(nextTick + tickPeriod, Clock::now());
        std::this_thread::sleep_until(nextTick);
    }
    return static_cast<double>(player.played()) / sampleRate;
}

} // namespace render
