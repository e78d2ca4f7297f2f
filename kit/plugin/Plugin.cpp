/*
 * Holds what a plug-in shares with its CLAP host apart from the audio: parameter edits, text for
 * values, the parameter menu, the editor window and activation. An edit changes the parameter
 * store, goes into the change queue and to the observer, and then asks the host for a flush that
 * fetches it. Host extensions are optional throughout, and a missing one skips only its own step.
 */
#include "kit/plugin/Plugin.h"

#include "kit/core/MenuBuilder.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
constexpr double minZoom = 0.5;
constexpr double maxZoom = 3.0;
constexpr double minHostScale = 0.5;
constexpr double maxHostScale = 4.0;
} // namespace

void fillClapCallbacks(clap_plugin& plugin); // PluginClap.cpp

// The C callbacks find the object again through plugin_data, so it must stay at its address for as
// long as the host holds clap_.
Plugin::Plugin(const clap_host* host, const clap_plugin_descriptor* descriptor, std::span<const ParamInfo> params)
    : clap_{}, host_(host), params_(params), theme_(&ui::findTheme("example")) {
    clap_.desc = descriptor;
    clap_.plugin_data = this;
    fillClapCallbacks(clap_);
}

// The timer must leave the host and the window must go while the object they refer to still
// exists.
Plugin::~Plugin() {
    closeEditor();
}

std::string_view Plugin::description() const {
    const char* text = descriptor().description;
    return text ? std::string_view(text) : std::string_view();
}

// Opens a gesture that endEdit must close with the same id. The begin event is queued before any
// value and the end event after the last, so the host sees them as one edit.
void Plugin::beginEdit(std::uint32_t id) {
    beginChange();
    queueChange(ChangeKind::GestureBegin, id, 0.0);
}

void Plugin::setParam(std::uint32_t id, double x) {
    if (!params_.set(id, x))
        return;
    // The value is read back from the store, so the host hears what the plug-in holds and not what
    // was asked for.
    queueChange(ChangeKind::Value, id, params_.get(id));
    settleIfIdle();
    if (params_.info(id)->isStepped())
        rescan(CLAP_PARAM_RESCAN_TEXT);
}

void Plugin::endEdit(std::uint32_t id) {
    queueChange(ChangeKind::GestureEnd, id, 0.0);
    endChange();
}

bool Plugin::setParamFromText(std::uint32_t id, std::string_view text) {
    const ParamInfo* record = params_.info(id);
    if (!record)
        return false;
    const std::optional<double> value = paramFromText(*record, text);
    if (!value)
        return false;
    editOnce(id, *value);
    return true;
}

namespace {
// Only range and curve count; a display record that differs in name or unit alone needs no
// conversion.
bool displayDiffers(const ParamInfo& record, const ParamInfo& display) {
    return record.min != display.min || record.max != display.max || record.logarithmic != display.logarithmic;
}
} // namespace

std::string Plugin::paramText(const ParamInfo& record, double x) const {
    const ParamInfo display = displayParam(record);
    if (displayDiffers(record, display))
        x = display.fromNormalized(record.toNormalized(x));
    return display.formatValue(x);
}

std::optional<double> Plugin::paramFromText(const ParamInfo& record, std::string_view text) const {
    const ParamInfo display = displayParam(record);
    const std::optional<double> parsed = display.parseValue(text);
    if (!parsed)
        return std::nullopt;
    if (displayDiffers(record, display))
        return record.fromNormalized(display.toNormalized(*parsed));
    return record.clampValue(*parsed);
}

MenuItems Plugin::paramMenu(std::uint32_t id) {
    const ParamInfo* record = params_.info(id);
    if (!record)
        return {};
    MenuItems items;
    const double defaultValue = record->defaultValue;
    // id and the default are captured by value, since the menu item runs after this call returns.
    // It also holds this, so the menu must not outlive the plug-in object.
    items.push_back(MenuItem::actionItem("Reset to " + record->formatValue(defaultValue),
                                         [this, id, defaultValue] { editOnce(id, defaultValue); }));
    auto* hostMenu = hostExtension<clap_host_context_menu>(CLAP_EXT_CONTEXT_MENU);
    // Some hosts know the extension only by its earlier identifier.
    if (!hostMenu)
        hostMenu = hostExtension<clap_host_context_menu>(CLAP_EXT_CONTEXT_MENU_COMPAT);
    if (!hostMenu || !hostMenu->populate)
        return items;
    MenuBuilder builder(host_, hostMenu, id);
    const clap_context_menu_target target{CLAP_CONTEXT_MENU_TARGET_KIND_PARAM, id};
    // If the host reports failure, what it had added by then is dropped and only the reset item is
    // offered.
    if (hostMenu->populate(host_, &target, builder.clapBuilder()) && !builder.items().empty()) {
        items.push_back(MenuItem::separator());
        for (MenuItem& item : builder.takeItems())
            items.push_back(std::move(item));
    }
    return items;
}

void Plugin::setZoom(double zoom) {
    if (std::isnan(zoom))
        return; // a zoom that is no number would size the editor at random
    zoom_ = std::clamp(zoom, minZoom, maxZoom);
    resizeEditor();
}

void Plugin::setHostScale(double scale) {
    // std::clamp hands a NaN back unchanged, because no comparison with it is true.
    if (std::isnan(scale))
        return;
    hostScale_ = std::clamp(scale, minHostScale, maxHostScale);
    resizeEditor();
}

void Plugin::resizeEditor() {
    if (!editor_)
        return;
    // Both factors multiply: zoom 1.5 on a host scale of 2 gives 3. The window takes the new zoom
    // first, as the request reads its pixel size.
    editor_->setZoom(zoom_ * hostScale_);
    if (auto* gui = hostExtension<clap_host_gui>(CLAP_EXT_GUI); gui && gui->request_resize)
        gui->request_resize(host_, editor_->pixelWidth(), editor_->pixelHeight());
}

void Plugin::openEditor() {
    // The new window is made before the old one goes.
    auto window = std::make_unique<ui::Window>(*this, zoom_ * hostScale_);
    // Also gives back the old timer, so that timerId_ is free for the new one. If making the
    // window threw, the old editor is still open.
    closeEditor();
    editor_ = std::move(window);
    auto* timers = hostExtension<clap_host_timer_support>(CLAP_EXT_TIMER_SUPPORT);
    clap_id id = noTimer;
    if (timers && timers->register_timer && timers->register_timer(host_, ui::FramePacing::timerMilliseconds, &id))
        timerId_ = id;
}

void Plugin::closeEditor() {
    // A second call finds no timer and no window and does nothing.
    if (timerId_ != noTimer) {
        if (auto* timers = hostExtension<clap_host_timer_support>(CLAP_EXT_TIMER_SUPPORT);
            timers && timers->unregister_timer)
            timers->unregister_timer(host_, timerId_);
        timerId_ = noTimer;
    }
    editor_.reset();
}

bool Plugin::clapActivate(double sampleRate, std::uint32_t maxFrames) {
    // Refused before any member changes, so a bad rate leaves the earlier setup as it was.
    if (!isUsableSampleRate(sampleRate))
        return false;
    sampleRate_ = sampleRate;
    maxFrames_ = maxFrames;
    // Asked after the new rate is stored, as a latency in samples may depend on it. A first
    // activation with 64 tells nothing; a later one with 128 does.
    const std::uint32_t latency = latencySamples();
    // Before the first activation the host has read no latency to change.
    const bool latencyChanged = activatedBefore_ && latency != latency_;
    activatedBefore_ = true;
    latency_ = latency;
    restartRequested_ = false;
    sidechainPort_ = hasSidechain();
    processing_.store(false, std::memory_order_relaxed);
    // Hosts read the latency after activate anyway; some answer changed by
    // restarting the plug-in, which activates it again, so only a real change is told.
    if (latencyChanged)
        if (auto* host = hostExtension<clap_host_latency>(CLAP_EXT_LATENCY); host && host->changed)
            host->changed(host_);
    activate(sampleRate);
    return true;
}

void Plugin::clapStopProcessing() noexcept {
    processing_.store(false, std::memory_order_relaxed);
}

// While blocks run this asks for nothing; before processing starts or after it stops, it leaves a
// request for the next block.
void Plugin::settleIfIdle() noexcept {
    if (!processing_.load(std::memory_order_relaxed))
        settleBeforeTheNextBlock();
}

void Plugin::settleBeforeTheNextBlock() noexcept {
    // Release makes what this thread wrote before visible to a thread that reads the flag with
    // acquire.
    settleRequested_.store(true, std::memory_order_release);
}

void Plugin::queueChange(ChangeKind kind, std::uint32_t id, double value) {
    const Change change{kind, id, value};
    // Pushed before the flush is requested, so the change is already waiting when the host comes
    // for it.
    changes_.push(change);
    if (editObserver_)
        editObserver_->changeQueued(change);
    requestFlush();
}

void Plugin::requestFlush() const {
    if (auto* params = hostExtension<clap_host_params>(CLAP_EXT_PARAMS); params && params->request_flush)
        params->request_flush(host_);
}

// CLAP allows this call on the main thread only, which binds setParam for stepped parameters too.
void Plugin::rescan(std::uint32_t flags) const {
    if (auto* params = hostExtension<clap_host_params>(CLAP_EXT_PARAMS); params && params->rescan)
        params->rescan(host_, flags);
}

} // namespace kit
