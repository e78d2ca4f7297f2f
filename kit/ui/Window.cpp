#include "kit/ui/Window.h"

#include "kit/capture/StatisticsLine.h"
#include "kit/ui/Draw.h"
#include "kit/ui/DropTarget.h"
#include "kit/ui/EditorContext.h"
#include "kit/ui/FrameCapture.h"
#include "kit/ui/GlFunctions.h"
#include "kit/ui/Header.h"
#include "kit/ui/LogoCapture.h"
#include "kit/ui/NanoVgBackend.h"

extern "C" {
#include <pugl/gl.h>
#include <pugl/pugl.h>
}

#include <nanovg.h>
#define NANOVG_GL3 1
#include <nanovg_gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kit::ui {

namespace {

constexpr float headerHeight = 48.0f;
constexpr double doubleClickSeconds = 0.35;
constexpr float doubleClickDistance = 4.0f;
constexpr double firstFrameSeconds = 1.0 / 60.0;
constexpr std::uint32_t leftButton = 0;
constexpr std::uint32_t rightButton = 1;

std::uint32_t toPixels(float units, double zoom) {
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(units) * zoom));
}

bool isFine(std::uint32_t modifiers) {
    return (modifiers & (PUGL_MOD_SHIFT | PUGL_MOD_CTRL)) != 0;
}

bool isKey(std::uint32_t key, char letter) {
    return key < 128 && std::tolower(static_cast<unsigned char>(key)) == letter;
}

std::optional<KeyCommand> keyCommand(std::uint32_t key) {
    switch (key) {
    case '\r':
    case '\n':
        return KeyCommand::Enter;
    case '\t':
        return KeyCommand::Tab;
    case PUGL_KEY_ESCAPE:
        return KeyCommand::Escape;
    case PUGL_KEY_BACKSPACE:
        return KeyCommand::Backspace;
    case PUGL_KEY_UP:
        return KeyCommand::Up;
    case PUGL_KEY_DOWN:
        return KeyCommand::Down;
    default:
        return std::nullopt;
    }
}

// OpenGL 3.3 or newer. The profile does not matter: NanoVG's GL3 back end
// draws the same on a compatibility context, which is what some drivers hand
// out for a core request.
bool hasGl33() {
    // "4.5 (Core Profile) Mesa ...": the version leads the text on every desktop driver.
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    int minor = 0;
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2)
        return false;
    return major > 3 || (major == 3 && minor >= 3);
}

// Index of the clipboard type that carries UTF-8 text, if any.
std::optional<std::uint32_t> textType(PuglView* view) {
    std::optional<std::uint32_t> plain;
    const std::uint32_t count = puglGetNumClipboardTypes(view);
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* type = puglGetClipboardType(view, i);
        if (!type)
            continue;
        const std::string_view name(type);
        if (name == "text/plain;charset=utf-8")
            return i;
        if (name == "text/plain" && !plain)
            plain = i;
    }
    return plain;
}

} // namespace

void Window::PuglDelete::operator()(PuglWorldImpl* world) const noexcept {
    const ErrorTrapScope scope(world);
    puglFreeWorld(world);
}

void Window::PuglDelete::operator()(PuglViewImpl* view) const noexcept {
    const ErrorTrapScope scope(puglGetWorld(view));
    puglFreeView(view);
}

void Window::NanoVgDelete::operator()(NVGcontext* vg) const noexcept {
    nvgDeleteGL3(vg);
}

// The Pugl event function: finds the window through the view's handle. No
// exception may leave it, because Pugl is C and the host is below it.
struct WindowEvents {
    static PuglStatus dispatch(PuglView* native, const PuglEvent* event) noexcept {
        try {
            auto* window = static_cast<Window*>(puglGetHandle(native));
            if (window && event)
                handle(*window, native, *event);
        } catch (...) {
            // The event is lost; the editor keeps running.
        }
        return PUGL_SUCCESS;
    }

private:
    static void handle(Window& window, PuglView* native, const PuglEvent& event) {
        switch (event.type) {
        case PUGL_CREATE:
            window.onRealize();
            return;
        case PUGL_DESTROY:
            window.onUnrealize();
            return;
        case PUGL_UPDATE:
            window.onUpdate();
            return;
        case PUGL_EXPOSE:
            window.drawFrame({event.expose.x, event.expose.y, event.expose.width, event.expose.height});
            return;
        case PUGL_CONFIGURE:
            window.onConfigure(event.configure.width, event.configure.height);
            return;
        case PUGL_DATA_OFFER:
            acceptOffer(window, native, event.offer);
            return;
        case PUGL_DATA:
            paste(window, native, event.data);
            return;
        default:
            break;
        }
        if (!handleInput(window, event))
            return;
        window.dirty_ = true;
        window.afterEvent();
    }

    // False for events the editor ignores.
    static bool handleInput(Window& window, const PuglEvent& event) {
        View& view = window.view_;
        switch (event.type) {
        case PUGL_POINTER_IN:
            return true;
        case PUGL_POINTER_OUT:
            view.pointerOut();
            return true;
        case PUGL_BUTTON_PRESS:
            window.onPress(event.button.button, window.toView(event.button.x, event.button.y),
                           isFine(event.button.state), event.button.time);
            return true;
        case PUGL_BUTTON_RELEASE:
            window.onRelease(event.button.button, window.toView(event.button.x, event.button.y),
                             isFine(event.button.state));
            return true;
        case PUGL_MOTION:
            view.pointerMove(window.toView(event.motion.x, event.motion.y), isFine(event.motion.state));
            return true;
        case PUGL_SCROLL:
            view.wheel(window.toView(event.scroll.x, event.scroll.y), static_cast<float>(event.scroll.dy),
                       isFine(event.scroll.state));
            return true;
        case PUGL_KEY_PRESS:
            window.onKey(event.key.key, event.key.state);
            return true;
        case PUGL_TEXT:
            view.text(event.text.string);
            return true;
        case PUGL_FOCUS_OUT:
            view.focusOut(true);
            return true;
        default:
            return false;
        }
    }

    static void acceptOffer(Window& window, PuglView* native, const PuglDataOfferEvent& offer) {
        if (!window.pastePending_)
            return;
        if (const std::optional<std::uint32_t> type = textType(native))
            puglAcceptOffer(native, &offer, *type);
        else
            window.pastePending_ = false;
    }

    static void paste(Window& window, PuglView* native, const PuglDataEvent& data) {
        if (!window.pastePending_)
            return;
        window.pastePending_ = false;
        std::size_t length = 0;
        const auto* bytes = static_cast<const char*>(puglGetClipboard(native, data.typeIndex, &length));
        if (!bytes || !window.view_.editing())
            return;
        window.view_.pasteIntoEdit(std::string_view(bytes, length));
        window.dirty_ = true;
    }
};

Window::Window(EditorContext& plugin, double zoom)
    : plugin_(plugin), view_(Point{plugin.editorSize().width, plugin.editorSize().height}), zoom_(zoom),
      lastDrawnValues_(plugin.params().count(), std::numeric_limits<double>::quiet_NaN()) {
    const clap_plugin_descriptor& descriptor = plugin_.descriptor();
    const auto text = [](const char* value) { return std::string(value ? value : ""); };
    view_.helpTexts = {text(descriptor.name), std::string(plugin_.description()), text(descriptor.version),
                       text(descriptor.vendor) + " " + std::string(Header::credit)};
    // The module's one product has one theme: the drawing takes it from here on.
    setCurrentTheme(plugin_.theme());
    rebuildView();

    world_.reset(puglNewWorld(PUGL_MODULE, 0));
    if (!world_)
        throw std::runtime_error("no window system for the editor");
    puglSetClassName(world_.get(), text(descriptor.name).c_str());
    nativeView_.reset(puglNewView(world_.get()));
    if (!nativeView_)
        throw std::runtime_error("no native view for the editor");
    PuglView* native = nativeView_.get();
    puglSetHandle(native, this);
    puglSetBackend(native, puglGlBackend());
    puglSetEventFunc(native, &WindowEvents::dispatch);
    puglSetWindowTitle(native, text(descriptor.name).c_str());
    puglSetSizeHint(native, PUGL_DEFAULT_SIZE, static_cast<PuglSpan>(pixelWidth()),
                    static_cast<PuglSpan>(pixelHeight()));
    puglSetViewHint(native, PUGL_RESIZABLE, PUGL_FALSE);
    puglSetViewHint(native, PUGL_DOUBLE_BUFFER, PUGL_TRUE);
    puglSetViewHint(native, PUGL_SWAP_INTERVAL, 0);
    // Any colour the screen has OpenGL for (5, 8 or 10 bits a channel, alpha
    // or none): GLX then ranks the smallest buffer first, the screen's own
    // visual where it has one. On Windows Pugl makes these 8 bits.
    for (const PuglViewHint channel : {PUGL_RED_BITS, PUGL_GREEN_BITS, PUGL_BLUE_BITS, PUGL_ALPHA_BITS})
        puglSetViewHint(native, channel, PUGL_DONT_CARE);
    puglSetViewHint(native, PUGL_STENCIL_BITS, 8);
    puglSetViewHint(native, PUGL_CONTEXT_VERSION_MAJOR, 3);
    puglSetViewHint(native, PUGL_CONTEXT_VERSION_MINOR, 3);
    puglSetViewHint(native, PUGL_USE_COMPAT_PROFILE, PUGL_FALSE);
}

Window::~Window() {
    capture::printStatistics({busiestSecond_, pacing_.ticksPerFrame(), pacing_.averageFrameSeconds()});
    // Destroying a window that has the focus would leave the host with none.
    if (realized_ && hasNativeFocus())
        returnFocusToHost();
    dropTarget_.reset();
    nativeView_.reset(); // unrealizes: the GL objects go while the context is current
    world_.reset();
}

std::uint32_t Window::pixelWidth() const {
    return toPixels(view_.size().x, zoom_);
}

std::uint32_t Window::pixelHeight() const {
    return toPixels(view_.size().y, zoom_);
}

Point Window::toView(double x, double y) const {
    return {static_cast<float>(x / zoom_), static_cast<float>(y / zoom_)};
}

void Window::rebuildView() {
    shownVariant_ = plugin_.viewVariant();
    view_.add<Header>(plugin_, view_, Rect{0, 0, view_.size().x, headerHeight});
    plugin_.buildView(view_);
}

void Window::followViewVariant() {
    if (plugin_.viewVariant() == shownVariant_)
        return;
    view_.resetView(view_.size());
    rebuildView();
    dirty_ = true;
    capture_.viewRebuilt();
}

void Window::setZoom(double zoom) {
    zoom_ = zoom;
    dirty_ = true;
    sizeShown_ = SizeShown::No;
    const ErrorTrapScope scope(world_.get());
    puglSetSize(nativeView_.get(), pixelWidth(), pixelHeight());
}

bool Window::setParent(const clap_window& parent) {
    if (realized_)
        return false;
    // Pugl cannot realize in a parent that is gone (on X11 it crashes).
    const std::uintptr_t handle = nativeParent(parent);
    if (!nativeWindowExists(handle))
        return false;
    ErrorTrapScope scope(world_.get());
    puglSetParentWindow(nativeView_.get(), handle);
    // Other failures of the window system show only as errors.
    realized_ = puglRealize(nativeView_.get()) == PUGL_SUCCESS && scope.sync();
    if (realized_)
        acceptFiles();
    return realized_;
}

void Window::acceptFiles() {
    dropTarget_ = std::make_unique<DropTarget>(
        puglGetNativeView(nativeView_.get()),
        [this](double x, double y, const FileList& files) {
            dirty_ = true;
            return view_.fileDragOver(toView(x, y), files);
        },
        [this] {
            dirty_ = true;
            view_.fileDragLeave();
        },
        [this](double x, double y, const FileList& files) {
            plugin_.beginChange();
            dirty_ = true;
            const bool taken = view_.fileDrop(toView(x, y), files);
            plugin_.endChange();
            return taken;
        });
}

void Window::show() {
    if (realized_)
        showWithoutActivating();
}

// A hidden window cannot keep the keyboard: it goes back to the host, and an
// edit under way ends as when the focus goes elsewhere.
void Window::hide() {
    if (!realized_)
        return;
    if (hasNativeFocus())
        returnFocusToHost();
    loseFocus();
    const ErrorTrapScope scope(world_.get());
    puglHide(nativeView_.get());
}

// Hosts without a timer never tick the editor, and only a tick would send the
// window system what we asked of it.
void Window::flush() {
    ErrorTrapScope scope(world_.get());
    scope.sync();
}

// The host may size our window some time after we asked, or on its own.
void Window::onConfigure(std::uint32_t width, std::uint32_t height) {
    if (width == configuredWidth_ && height == configuredHeight_)
        return;
    configuredWidth_ = width;
    configuredHeight_ = height;
    dirty_ = true;
    sizeShown_ = SizeShown::No;
}

std::uintptr_t Window::nativeWindow() const {
    return nativeView_ ? puglGetNativeView(nativeView_.get()) : 0;
}

bool Window::isVisible() const {
    return realized_ && puglGetVisible(nativeView_.get());
}

void Window::tick() {
    // A host that destroyed its window took ours with it: drawing into the
    // dead drawable would hand the GL driver a window it no longer knows.
    if (realized_ && !nativeWindowExists(puglGetNativeView(nativeView_.get())))
        return;
    {
        const ErrorTrapScope scope(world_.get());
        puglUpdate(world_.get(), 0.0);
    }
    watchFocus();
    // A hidden window gets no update event; its widgets follow all the same.
    followViewVariant();
    // A rebuild ends an edit under way, and with it the need for the keyboard.
    afterEvent();
}

// Sent to visible windows at the end of each event round: the place to post
// a redraw, which is then drawn in the same round.
void Window::onUpdate() {
    followViewVariant();
    if (wantsRedraw())
        postRedisplay();
}

// Asks for no more than the frame will most likely show: an exposure of the window itself,
// which Pugl merges into the same rectangle, then makes the frame show more.
void Window::postRedisplay() {
    const PixelRect area = presentsParts_ && !dirty_ ? movingPixels() : wholeWindow();
    puglPostRedisplayRect(nativeView_.get(),
                          PuglRect{static_cast<PuglCoord>(area.x), static_cast<PuglCoord>(area.y),
                                   static_cast<PuglSpan>(area.width), static_cast<PuglSpan>(area.height)});
}

Window::PixelRect Window::wholeWindow() const {
    return {0, 0, static_cast<int>(pixelWidth()), static_cast<int>(pixelHeight())};
}

Window::PixelRect Window::movingPixels() const {
    const Rect area = view_.movingArea();
    const PixelRect whole = wholeWindow();
    const auto pixel = [this](float units, double (*round)(double), int limit) {
        return std::clamp(static_cast<int>(round(static_cast<double>(units) * zoom_)), 0, limit);
    };
    const int left = pixel(area.x, std::floor, whole.width);
    const int top = pixel(area.y, std::floor, whole.height);
    return {left, top, pixel(area.right(), std::ceil, whole.width) - left,
            pixel(area.bottom(), std::ceil, whole.height) - top};
}

bool Window::wantsRedraw() const {
    if (dirty_ || capture_.writesFrames())
        return true;
    if (view_.isAnimating() && pacing_.animationDue(puglGetTime(world_.get()) - lastFrameTime_))
        return true;
    return valuesChanged();
}

bool Window::valuesChanged() const {
    const ParamStore& params = plugin_.params();
    for (std::size_t i = 0; i < lastDrawnValues_.size(); ++i) {
        // NaN never compares equal: a value not drawn yet counts as changed.
        if (!(params.valueAt(i) == lastDrawnValues_[i]))
            return true;
    }
    return false;
}

void Window::rememberDrawnValues() {
    const ParamStore& params = plugin_.params();
    for (std::size_t i = 0; i < lastDrawnValues_.size(); ++i)
        lastDrawnValues_[i] = params.valueAt(i);
}

void Window::onRealize() {
    presentsParts_ = canPresentParts();
    if (!hasGl33() || !gl::loadFunctions())
        return;
    vg_.reset(createNanoVg(capture_.drawsPlain() ? PaintPrograms::Shared : PaintPrograms::PerPaint));
    if (vg_)
        loadFonts(vg_.get());
}

void Window::onUnrealize() {
    view_.releaseGraphics();
    stillLayer_.release();
    vg_.reset();
}

void Window::drawFrame(PixelRect exposed) {
    const bool changed = dirty_ || valuesChanged();
    dirty_ = false;
    rememberDrawnValues();
    const double now = puglGetTime(world_.get());
    // Frames written to files step their animations evenly, however long writing takes.
    const double dt = lastFrameTime_ > 0.0 && !capture_.writesFrames() ? now - lastFrameTime_ : firstFrameSeconds;
    lastFrameTime_ = now;
    countFrame(now);
    captureLogoOnce();
    if (vg_)
        view_.prepare(vg_.get(), zoom_, dt);
    const Layers layers = sortLayers(dt, changed);
    const PixelRect area = presentedArea(layers, exposed);
    const bool part = area != wholeWindow();
    // OpenGL and GLX count from the bottom left. A whole frame shows all of the window, which
    // the host may have made larger than the picture.
    const PixelRect fromBottom{area.x, static_cast<int>(pixelHeight()) - area.y - area.height, area.width, area.height};
    if (part || sizeShown_ != SizeShown::No)
        presentNext(part ? fromBottom
                         : PixelRect{0, 0, static_cast<int>(std::max(pixelWidth(), configuredWidth_)),
                                     static_cast<int>(std::max(pixelHeight(), configuredHeight_))});
    if (!part && configuredWidth_ >= pixelWidth() && configuredHeight_ >= pixelHeight())
        sizeShown_ = sizeShown_ == SizeShown::No ? SizeShown::Swapped : SizeShown::Yes;

    glViewport(0, 0, static_cast<GLsizei>(pixelWidth()), static_cast<GLsizei>(pixelHeight()));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // The clear and the still picture's copy touch only the pixels shown; what NanoVG draws
    // lies within them.
    if (part) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(fromBottom.x, fromBottom.y, fromBottom.width, fromBottom.height);
    }
    // A kept still layer covers every pixel. The depth, which nothing uses, is cleared with the
    // stencil: a software rasteriser clears the two at once, but the stencil alone pixel by pixel.
    const GLbitfield depthStencil = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    glClear(layers == Layers::StillKept ? depthStencil : GL_COLOR_BUFFER_BIT | depthStencil);
    if (!vg_)
        return;
    if (layers == Layers::None) {
        drawNanoVgFrame([this, dt](NVGcontext* vg) { view_.draw(vg, dt); });
    } else {
        if (layers == Layers::StillKept) {
            stillLayer_.copyToWindow();
            glDisable(GL_SCISSOR_TEST);
        } else {
            drawNanoVgFrame([this](NVGcontext* vg) { view_.drawStill(vg); });
            stillLayer_.keepWindow();
        }
        drawNanoVgFrame([this](NVGcontext* vg) { view_.drawMoving(vg); });
    }

    pacing_.frameDrawn(puglGetTime(world_.get()) - now);
    ++frameCount_;
    captureDrawnFrame(); // before Pugl swaps the buffers: the files show exactly this frame
}

Window::Layers Window::sortLayers(double dt, bool changed) {
    if (!vg_ || capture_.drawsPlain() || !view_.hasLiveWidgets() ||
        !stillLayer_.fit(vg_.get(), static_cast<int>(pixelWidth()), static_cast<int>(pixelHeight())))
        return Layers::None;
    const bool stillChanged = view_.animateLayers(dt);
    return changed || stillChanged || !stillLayer_.holdsPicture() ? Layers::StillDrawn : Layers::StillKept;
}

Window::PixelRect Window::presentedArea(Layers layers, PixelRect exposed) const {
    const PixelRect whole = wholeWindow();
    // The window system may expose a part of a window larger than the picture: a whole frame shows all of it.
    const bool exposedOutside = exposed.x + exposed.width > whole.width || exposed.y + exposed.height > whole.height;
    if (!presentsParts_ || layers != Layers::StillKept || exposedOutside || sizeShown_ != SizeShown::Yes)
        return whole;
    const PixelRect moving = movingPixels();
    const int left = std::max(0, std::min(moving.x, exposed.x));
    const int top = std::max(0, std::min(moving.y, exposed.y));
    const int right = std::min(whole.width, std::max(moving.x + moving.width, exposed.x + exposed.width));
    const int bottom = std::min(whole.height, std::max(moving.y + moving.height, exposed.y + exposed.height));
    return {left, top, right - left, bottom - top};
}

void Window::drawNanoVgFrame(const std::function<void(NVGcontext*)>& draw) {
    nvgBeginFrame(vg_.get(), view_.size().x, view_.size().y, static_cast<float>(zoom_));
    draw(vg_.get());
    nvgEndFrame(vg_.get());
}

void Window::captureLogoOnce() {
    if (!vg_)
        return;
    const std::optional<std::string> prefix = capture_.logoPrefix();
    if (prefix && !plugin_.logoGlyph().empty())
        captureLogo(vg_.get(), *prefix, plugin_.logoGlyph(), plugin_.theme().colours[slot::accent]);
}

void Window::captureDrawnFrame() {
    const capture::FrameState shown{view_.menuOpen(), view_.helpShown(), view_.editing()};
    for (const std::string& path : capture_.frameDrawn(frameCount_, shown))
        captureFrame(path, static_cast<int>(pixelWidth()), static_cast<int>(pixelHeight()));
}

void Window::countFrame(double now) {
    if (now - secondStart_ >= 1.0) {
        secondStart_ = now;
        framesThisSecond_ = 0;
    }
    ++framesThisSecond_;
    busiestSecond_ = std::max(busiestSecond_, framesThisSecond_);
}

void Window::onPress(std::uint32_t button, Point pos, bool fine, double time) {
    if (button != leftButton)
        return;
    const bool doubleClick = lastClickTime_ >= 0.0 && time - lastClickTime_ < doubleClickSeconds &&
                             std::abs(pos.x - lastClickPos_.x) < doubleClickDistance &&
                             std::abs(pos.y - lastClickPos_.y) < doubleClickDistance;
    // A third press does not pair with the second.
    lastClickTime_ = doubleClick ? -1.0 : time;
    lastClickPos_ = pos;
    plugin_.beginChange();
    view_.pointerDown(pos, fine, doubleClick);
    if ((view_.editing() || view_.keyTaker()) && !focusTaken_)
        grabFocus();
}

void Window::onRelease(std::uint32_t button, Point pos, bool fine) {
    if (button == leftButton) {
        view_.pointerUp();
        plugin_.finishChange();
        return;
    }
    if (button != rightButton)
        return;
    view_.closeMenu();
    view_.pointerMove(pos, fine);
    if (const std::optional<std::uint32_t> id = view_.paramAt(pos)) {
        view_.openMenu(plugin_.paramMenu(*id), pos);
        grabFocus();
    }
}

void Window::onKey(std::uint32_t key, std::uint32_t modifiers) {
    const bool editing = view_.editing();
    if ((modifiers & PUGL_MOD_CTRL) != 0) {
        if (!editing) {
            if (isKey(key, 'z') && (modifiers & PUGL_MOD_SHIFT) == 0)
                plugin_.undo();
            else if (isKey(key, 'z') || isKey(key, 'y'))
                plugin_.redo();
            return;
        }
        if (isKey(key, 'v')) {
            requestClipboardText();
            return;
        }
    }
    if (key == PUGL_KEY_ESCAPE && !editing && (view_.menuOpen() || view_.helpShown())) {
        view_.closeMenu();
        view_.closeHelp();
        return;
    }
    if (!editing && !view_.keyTaker())
        return;
    if (const std::optional<KeyCommand> command = keyCommand(key))
        view_.key(*command);
}

void Window::grabFocus() {
    const ErrorTrapScope scope(world_.get());
    puglGrabFocus(nativeView_.get());
    focusTaken_ = true;
    focusSeen_ = false;
}

// Where the window system tells us nothing when the keyboard goes elsewhere
// (X11 through Pugl), an edit or menu that took the focus watches for it.
void Window::watchFocus() {
    if (!focusTaken_ || !realized_)
        return;
    if (hasNativeFocus()) {
        focusSeen_ = true;
        return;
    }
    // Before the window system has handed us the focus, not having it is no loss.
    if (focusSeen_)
        loseFocus();
}

// The edit commits, as a user expects when clicking elsewhere, and the next
// edit or menu takes the keyboard again.
void Window::loseFocus() {
    if (!focusTaken_)
        return;
    focusTaken_ = false;
    focusSeen_ = false;
    view_.focusOut(true);
    dirty_ = true;
}

// The host keeps the keyboard unless an edit, a menu or a key-taking widget needs it.
void Window::afterEvent() {
    if (!focusTaken_ || view_.editing() || view_.menuOpen() || view_.keyTaker())
        return;
    focusTaken_ = false;
    if (hasNativeFocus())
        returnFocusToHost();
}

} // namespace kit::ui
