#pragma once

#include "kit/capture/CaptureState.h"
#include "kit/core/Clap.h"
#include "kit/core/Geometry.h"
#include "kit/ui/FramePacing.h"
#include "kit/ui/StillLayer.h"
#include "kit/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct NVGcontext;
struct PuglWorldImpl;
struct PuglViewImpl;

namespace kit::ui {

class EditorContext;

class DropTarget;

// One open editor: the native child window with its OpenGL context, the
// NanoVG context and the View. It turns host calls and native events into
// View operations and redraws only when something changed. Main thread only.
class Window {
public:
    // Throws when no native window can be made (no window system).
    Window(EditorContext& plugin, double zoom);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The CLAP window API of this platform ("x11", "win32"); always embedded.
    static const char* windowApi();

    // Host timer, every 16 ms: native events, rebuild on a new view variant, redraw.
    void tick();
    // How often the host ticks, where it says so (LV2's ui:updateRate).
    void setTickSeconds(double seconds) { pacing_.setTickSeconds(seconds); }
    // Clears the View and builds the header and the product's widgets again.
    void rebuildView();
    // Takes a zoom the plug-in has already clamped; resizes the native window.
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    std::uint32_t pixelWidth() const;
    std::uint32_t pixelHeight() const;

    // Embeds the window at (0, 0) of the host's window; false when that fails
    // (or the window is embedded already: it cannot move to another parent).
    bool setParent(const clap_window& parent);
    void show();
    void hide();
    // Sends the window system every request made so far.
    void flush();
    bool isRealized() const { return realized_; }
    // The native window (an X11 window id, an HWND); 0 before the view exists.
    std::uintptr_t nativeWindow() const;
    bool isVisible() const;
    // A NanoVG context exists: the context is OpenGL 3.3 or newer and every entry point resolved.
    bool hasGraphics() const { return vg_ != nullptr; }

    View& view() { return view_; }
    // Frame statistics.
    int frameCount() const { return frameCount_; }
    int frameDivisor() const { return pacing_.ticksPerFrame(); }
    int busiestSecond() const { return busiestSecond_; }
    double averageFrameSeconds() const { return pacing_.averageFrameSeconds(); }

private:
    friend struct WindowEvents; // the native event function

    struct PuglDelete {
        void operator()(PuglWorldImpl* world) const noexcept;
        void operator()(PuglViewImpl* view) const noexcept;
    };
    struct NanoVgDelete {
        void operator()(NVGcontext* vg) const noexcept;
    };

    // Brackets calls into the window system made for this window. On X11 an
    // error from one of our own requests must never reach Xlib's default
    // handler, which ends the host process: while a bracket is open, errors
    // on our connection are counted and dropped. Platform part.
    class ErrorTrapScope {
    public:
        explicit ErrorTrapScope(PuglWorldImpl* world);
        ~ErrorTrapScope();
        ErrorTrapScope(const ErrorTrapScope&) = delete;
        ErrorTrapScope& operator=(const ErrorTrapScope&) = delete;
        // Waits until the window system has answered every request made so
        // far; false when one of them failed since the bracket opened.
        bool sync();

    private:
        void* display_;
        unsigned long errorsAtStart_;
    };

    // Native events, already in view units.
    void onRealize();
    void onUnrealize();
    void onUpdate();
    void onConfigure(std::uint32_t width, std::uint32_t height);
    // A rectangle of the window in pixels, from its top left corner.
    struct PixelRect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const PixelRect&) const = default;
    };
    PixelRect wholeWindow() const;
    // The pixels the View's moving layer paints, rounded outwards.
    PixelRect movingPixels() const;
    void postRedisplay();
    // exposed: what the window system or our own post asked to be shown anew.
    void drawFrame(PixelRect exposed);
    // How the frame is drawn: whole, or in layers when the View has a live display and a
    // still layer can be kept, which is drawn anew when changed (something other than the
    // live display may look different since the last frame) or a still widget animates.
    enum class Layers { None, StillDrawn, StillKept };
    Layers sortLayers(double dt, bool changed);
    // Where a frame draws and what it shows: all of the window, or, while the still picture is
    // kept and the window keeps what it showed, the moving layer's pixels and what was exposed.
    PixelRect presentedArea(Layers layers, PixelRect exposed) const;
    void drawNanoVgFrame(const std::function<void(NVGcontext*)>& draw);
    void onPress(std::uint32_t button, Point pos, bool fine, double time);
    void onRelease(std::uint32_t button, Point pos, bool fine);
    void onKey(std::uint32_t key, std::uint32_t modifiers);
    void afterEvent();
    Point toView(double x, double y) const;

    bool wantsRedraw() const;
    bool valuesChanged() const;
    void rememberDrawnValues();
    void countFrame(double now);
    void followViewVariant();
    void captureLogoOnce();
    void captureDrawnFrame();
    void grabFocus();
    void watchFocus();
    void loseFocus();
    // Makes the native window a place to drop files (the widgets decide).
    void acceptFiles();

    // Platform parts (Window_x11.cpp, Window_win.cpp).
    static std::uintptr_t nativeParent(const clap_window& parent);
    bool nativeWindowExists(std::uintptr_t window) const;
    void showWithoutActivating();
    bool hasNativeFocus() const;
    void returnFocusToHost();
    // Asks for the clipboard's text for the edit under way; on X11 it
    // arrives later as a data offer (see pastePending_).
    void requestClipboardText();
    // With the GL context current: whether the window can show part of a frame and keeps the
    // rest of what it showed (then every frame is shown that way, the whole window included).
    bool canPresentParts() const;
    // What the buffer swap after this frame shows, counted from the window's bottom left.
    void presentNext(PixelRect fromBottom) const;

    EditorContext& plugin_;
    View view_;
    double zoom_;
    std::unique_ptr<PuglWorldImpl, PuglDelete> world_;
    std::unique_ptr<NVGcontext, NanoVgDelete> vg_; // deleted with the GL context current, on unrealize
    StillLayer stillLayer_;                        // released with it
    std::unique_ptr<PuglViewImpl, PuglDelete> nativeView_;
    bool realized_ = false;
    double lastFrameTime_ = 0.0;
    double lastClickTime_ = -1.0;
    Point lastClickPos_;
    int frameCount_ = 0;
    FramePacing pacing_;
    double secondStart_ = 0.0;
    int framesThisSecond_ = 0;
    int busiestSecond_ = 0;
    capture::CaptureState capture_; // read when the window is made
    int shownVariant_ = 0;
    bool dirty_ = true;
    bool focusTaken_ = false;
    bool focusSeen_ = false; // the window system has given us the focus since we took it
    std::uint32_t configuredWidth_ = 0;
    std::uint32_t configuredHeight_ = 0;
    bool presentsParts_ = false;
    // A window of a new size holds nothing of the picture, and the driver may size its back
    // buffer anew only at a buffer swap: the first whole frame at the size is swapped, the next
    // one is shown whole from the back buffer, and only then may a frame show a part.
    enum class SizeShown { No, Swapped, Yes };
    SizeShown sizeShown_ = SizeShown::No;
    std::vector<double> lastDrawnValues_;
    bool pastePending_ = false; // a clipboard text was asked for and has not arrived
    std::unique_ptr<DropTarget> dropTarget_;
};

} // namespace kit::ui
