#pragma once

#include "kit/core/ChangeRing.h"
#include "kit/core/Clap.h"
#include "kit/core/MenuItem.h"
#include "kit/core/ParamStore.h"
#include "kit/core/ProcessBlock.h"
#include "kit/glyph/GlyphCommand.h"
#include "kit/state/History.h"
#include "kit/state/Snapshot.h"
#include "kit/state/StateText.h"
#include "kit/ui/EditorContext.h"
#include "kit/ui/StageSettings.h"
#include "kit/ui/Theme.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kit::ui {
class View;
class Window;
} // namespace kit::ui

namespace kit {

using ui::EditorSize;

// Told of each editor change as it is queued for the host (main thread): for
// plug-in formats whose hosts take the editor's changes from the editor side
// rather than as events of the next block.
class EditObserver {
public:
    virtual void changeQueued(const Change& change) = 0;

protected:
    ~EditObserver() = default;
};

// The framework object every plug-in instance is. A product derives from it,
// fills in the virtual operations and hands over its constant tables; the
// CLAP interface is the embedded clap_plugin, served by static tables.
class Plugin : public ui::EditorContext {
public:
    Plugin(const clap_host* host, const clap_plugin_descriptor* descriptor, std::span<const ParamInfo> params);
    virtual ~Plugin();

    // Product operations.
    virtual void activate(double sampleRate) = 0;
    virtual void reset() {}
    virtual void process(ProcessBlock& block) = 0;
    EditorSize editorSize() const override = 0;
    void buildView(ui::View& view) override = 0;
    virtual bool isResizable() const { return false; }
    virtual std::uint32_t latencySamples() const { return 0; }
    int viewVariant() const override { return 0; }
    virtual void saveExtraNumbers(NumberEntries&) const {}
    virtual void loadExtraNumbers(const NumberEntries&) {}
    std::string_view description() const override;
    virtual bool hasSidechain() const { return false; }
    virtual void saveExtraTexts(TextEntries&) const {}
    virtual void loadExtraTexts(const TextEntries&) {}
    ParamInfo displayParam(const ParamInfo& record) const override { return record; }
    // Audio thread, before a block: smoothed values jump to their targets.
    virtual void settleSmoothing() {}

    const clap_plugin* clapPlugin() const { return &clap_; }
    static Plugin* from(const clap_plugin* plugin) { return static_cast<Plugin*>(plugin->plugin_data); }

    const clap_plugin_descriptor& descriptor() const override { return *clap_.desc; }
    const ParamStore& params() const override { return params_; }
    ParamStore& params() { return params_; }
    double sampleRate() const { return sampleRate_; }
    std::uint32_t latency() const { return latency_; }
    // The largest block the host announced at the last activate.
    std::uint32_t maxFrames() const { return maxFrames_; }

    // Editor operations (main thread).
    void beginEdit(std::uint32_t id) override;
    void setParam(std::uint32_t id, double x) override;
    void endEdit(std::uint32_t id) override;
    bool setParamFromText(std::uint32_t id, std::string_view text) override;
    std::string paramText(const ParamInfo& record, double x) const override;
    std::optional<double> paramFromText(const ParamInfo& record, std::string_view text) const;
    MenuItems paramMenu(std::uint32_t id) override;
    // Null: no observer (main thread).
    void setEditObserver(EditObserver* observer) { editObserver_ = observer; }
    void setZoom(double zoom) override;
    double zoom() const override { return zoom_; }
    // The host's content scale, where its format sends one: the editor is
    // drawn at zoom times scale, and only the zoom belongs to the project.
    void setHostScale(double scale);

    // The editor window while one is open (main thread): gui create and destroy.
    ui::Window* editor() const { return editor_.get(); }
    void openEditor();
    void closeEditor();

    // Undo history (main thread): whatever happens inside the outermost
    // change becomes one step, if the setting differs at its end.
    void beginChange() override;
    void endChange() override;
    void finishChange() override;
    void undo() override;
    void redo() override;
    const History& history() const { return history_; }

    // Project state.
    std::string saveState() const;
    bool loadState(std::string_view text);
    // A snapshot of the playing setting; without a base, the newest undo step shares its texts.
    Snapshot captureSnapshot(const Snapshot* base) const;
    void applySnapshot(const Snapshot& target, const Snapshot& current);

    // The live display's look, kept here so that it outlives every editor.
    const ui::StageSettings& stageSettings() const { return stageSettings_; }
    ui::StageSettings& stageSettings() { return stageSettings_; }
    const std::string& presetName() const { return presetName_; }

    const ui::Theme& theme() const override { return *theme_; }
    std::span<const glyph::GlyphCommand> logoGlyph() const override { return logoGlyph_; }

    // The sample rates a host can mean. Outside them (and for NaN) activate
    // refuses: time constants would come out NaN or frame counts past any integer.
    static constexpr double minSampleRate = 1'000.0;
    static constexpr double maxSampleRate = 3'200'000.0;
    static bool isUsableSampleRate(double rate) { return rate >= minSampleRate && rate <= maxSampleRate; }

    // CLAP entry points, called by the static callback tables.
    bool clapActivate(double sampleRate, std::uint32_t maxFrames);
    // No block runs until the next process call.
    void clapStopProcessing() noexcept;
    clap_process_status clapProcess(const clap_process* process) noexcept;
    void clapFlush(const clap_input_events* in, const clap_output_events* out) noexcept;
    const void* clapExtension(std::string_view id) const;
    const clap_host* host() const { return host_; }

protected:
    void setTheme(const ui::Theme& theme) { theme_ = &theme; }
    void setLogoGlyph(std::span<const glyph::GlyphCommand> glyph) { logoGlyph_ = glyph; }

private:
    static constexpr std::uint32_t noTimer = 0xFFFFFFFF;

    template <typename Extension> const Extension* hostExtension(const char* id) const;
    void queueChange(ChangeKind kind, std::uint32_t id, double value);
    void requestFlush() const;
    void rescan(std::uint32_t flags) const;
    void drainChanges(const clap_output_events* out) noexcept;
    void applyParamEvent(const clap_event_header* event) noexcept;
    // The host block as sub-blocks split at its events, each applied at its frame.
    void processSplit(const ProcessBlock& whole, const clap_input_events* in, std::uint32_t eventTotal) noexcept;
    // The part of the host block from start on; the transport was read at transportOffset.
    void processFrom(ProcessBlock& block, std::uint32_t start, std::uint32_t transportOffset) noexcept;
    void passThrough(const clap_process& process) const noexcept;
    void reportLatencyChange() noexcept;
    // Sizes the open editor for zoom and host scale and asks the host to follow.
    void resizeEditor();
    // Values that change while no audio flows are where the next block starts,
    // not where a ramp begins: a restored project sounds right from its first sample.
    void settleIfIdle() noexcept;
    void settleBeforeTheNextBlock() noexcept;

    clap_plugin clap_;
    const clap_host* host_;
    ParamStore params_;
    ChangeRing changes_;
    EditObserver* editObserver_ = nullptr;
    double zoom_ = 1.0;
    double hostScale_ = 1.0;
    ui::StageSettings stageSettings_;
    std::string presetName_;
    bool abSide_ = false;
    std::optional<Snapshot> otherSetting_;
    History history_;
    std::uint32_t changeDepth_ = 0;
    std::optional<Snapshot> beforeChange_;
    std::unique_ptr<ui::Window> editor_;
    std::uint32_t timerId_ = noTimer;
    const ui::Theme* theme_;
    std::span<const glyph::GlyphCommand> logoGlyph_;
    double sampleRate_ = 48000.0;
    std::uint32_t latency_ = 0;
    std::uint32_t maxFrames_ = 4096;
    bool activatedBefore_ = false;
    bool restartRequested_ = false;
    bool sidechainPort_ = false;          // hasSidechain(): the ports stay as they are while active
    std::atomic<bool> processing_{false}; // blocks have run since activate or stop_processing
    std::atomic<bool> settleRequested_{false};
};

template <typename Extension> const Extension* Plugin::hostExtension(const char* id) const {
    if (!host_ || !host_->get_extension)
        return nullptr;
    return static_cast<const Extension*>(host_->get_extension(host_, id));
}

} // namespace kit
