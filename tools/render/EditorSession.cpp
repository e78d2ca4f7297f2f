#include "tools/render/EditorSession.h"

#include "kit/capture/Capture.h"
#include "tools/render/EditorWindow.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace render {

namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;
constexpr auto tickPeriod = std::chrono::milliseconds(16);
constexpr double writtenFramesPerSecond = 60.0; // the editor's fixed animation step while it writes frames
// File times come from a coarser clock than now(): a file written just after the start may seem
// a little older.
constexpr auto fileClockSlack = std::chrono::milliseconds(100);

// The plug-in's editor embedded in a window of its own, for as long as this lives.
class EmbeddedEditor {
public:
    // Throws, saying why, when there is no desktop or the plug-in refuses.
    EmbeddedEditor(const clap_plugin_t* plugin, EditorHost& host) : host_(host), gui_(guiOf(plugin)) {
        // Before the plug-in tries and can only say that it failed.
        const EditorWindow::DesktopConnection desktop = EditorWindow::connectToDesktop();
        create(plugin);
        embed(plugin);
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
    void create(const clap_plugin_t* plugin) {
        if (!gui_->is_api_supported(plugin, api().c_str(), false)) {
            throw std::runtime_error("the plug-in shows no editor in an embedded " + api() + " window");
        }
        if (!gui_->create(plugin, api().c_str(), false)) {
            throw std::runtime_error("the plug-in refused to make its editor for an embedded " + api() + " window");
        }
        editor_.reset(plugin);
    }

    void embed(const clap_plugin_t* plugin) {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (!gui_->get_size(plugin, &width, &height)) {
            throw std::runtime_error("the plug-in's editor has no size");
        }
        window_ = std::make_unique<EditorWindow>("Pumo", width, height);
        const clap_window_t parent = window_->clapWindow();
        if (!gui_->set_parent(plugin, &parent)) {
            throw std::runtime_error("the plug-in refused the " + api() + " window it was given for its editor");
        }
        if (!gui_->show(plugin)) {
            throw std::runtime_error("the plug-in refused to show its editor");
        }
    }

    static std::string api() { return EditorWindow::api(); }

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
    LoopingPlayer(RenderSession& session, SessionInput& input)
        : session_(session), input_(input), scratch_(SessionTracks::silence(input.duckCount(), blockFrames)) {}

    // Exactly up to that many frames, the last block cut short where needed.
    void playUntil(std::uint64_t frames) {
        while (played_ < frames) {
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(blockFrames, frames - played_));
            std::size_t count = input_.read(wanted);
            if (count == 0) {
                input_.rewind();
                count = input_.read(wanted);
            }
            if (count == 0) {
                throw std::runtime_error("the tracks hold no audio to play");
            }
            session_.playBlock(input_.block(), static_cast<std::uint32_t>(count), scratch_);
            played_ += count;
        }
    }
    std::uint64_t played() const { return played_; }

private:
    RenderSession& session_;
    SessionInput& input_;
    SessionTracks scratch_; // what the instances play is not kept
    std::uint64_t played_ = 0;
};

// The frames the editor writes while KIT_SHOT_FRAMES is set, counted as they appear: one file
// for each frame drawn, numbered from 1. Files from an earlier run do not count until replaced.
class WrittenFrames {
public:
    explicit WrittenFrames(std::string directory)
        : directory_(std::move(directory)), since_(fs::file_time_type::clock::now() - fileClockSlack) {}

    int count() {
        while (writtenSinceStart(kit::capture::framePath(directory_, count_ + 1))) {
            ++count_;
        }
        return count_;
    }

private:
    bool writtenSinceStart(const std::string& path) const {
        std::error_code error;
        const fs::file_time_type written = fs::last_write_time(path, error);
        return !error && written >= since_;
    }

    std::string directory_;
    fs::file_time_type since_;
    int count_ = 0;
};

// Frames the plug-in will write, when its frames directory is a folder it can write to; else the
// editor plays by the clock.
std::optional<WrittenFrames> framesToFollow(std::ostream& notes) {
    const char* directory = std::getenv(kit::capture::variable::frames);
    if (directory == nullptr) {
        return std::nullopt;
    }
    std::error_code error;
    if (!fs::is_directory(directory, error) || ::access(directory, W_OK | X_OK) != 0) {
        notes << "pumo-render: " << kit::capture::variable::frames << " " << directory
              << " is no folder the plug-in can write frames to: the editor plays by the clock\n";
        return std::nullopt;
    }
    return WrittenFrames(directory);
}

// Rounded per frame, exact over any number of frames.
std::uint64_t framesForPictures(int pictures, int sampleRate) {
    return static_cast<std::uint64_t>(
        std::llround(static_cast<double>(pictures) * sampleRate / writtenFramesPerSecond));
}

} // namespace

double playWithEditor(RenderSession& session, EditorHost& host, SessionInput& input, int sampleRate,
                      std::optional<double> seconds, std::ostream& notes) {
    session.start(sampleRate);
    const clap_plugin_t* plugin = session.duckPlugin(0);
    LoopingPlayer player(session, input);
    std::optional<WrittenFrames> frames = framesToFollow(notes);
    EmbeddedEditor editor(plugin, host);
    const Clock::time_point started = Clock::now();
    Clock::time_point nextTick = started;
    while (!editor.closed()) {
        const std::chrono::duration<double> elapsed = Clock::now() - started;
        if (seconds && elapsed.count() >= *seconds) {
            break;
        }
        // The audio of the frame this tick draws.
        player.playUntil(frames ? framesForPictures(frames->count() + 1, sampleRate)
                                : static_cast<std::uint64_t>(elapsed.count() * sampleRate));
        host.fireTimers(plugin);
        // Late ticks are not made up: the next one comes a period after this.
        nextTick = std::max(nextTick + tickPeriod, Clock::now());
        std::this_thread::sleep_until(nextTick);
    }
    return static_cast<double>(player.played()) / sampleRate;
}

} // namespace render
