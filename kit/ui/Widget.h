#pragma once

#include "kit/core/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct NVGcontext;

namespace kit::ui {

enum class KeyCommand : int { Enter = 0, Tab = 1, Escape = 2, Backspace = 3, Up = 4, Down = 5 };

struct EditOptions {
    std::uint64_t maxLength = 16;
    bool commaAsPoint = true;
    bool allowNewline = false;
};

struct Help {
    std::string title;
    std::string text;
};

using FileList = std::vector<std::string>;

// Reserved for widget-to-widget drags; no widget of this system offers one.
struct Payload {
    std::string kind;
    std::string data;
};

// Every visible element of the editor. Widgets live in the View's flat list,
// which is their stacking order; they never point at each other, because a
// rebuild recreates them all.
class Widget {
public:
    explicit Widget(Rect rect) : bounds(rect) {}
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual void draw(NVGcontext* vg) = 0;
    virtual void prepare(NVGcontext*, double /*zoom*/, double /*dt*/) {}
    virtual void animate(double /*dt*/) {}
    virtual bool isAnimating() const { return false; }
    // The live display moves at every frame while it animates. Its picture has two parts: a
    // backing, which changes only when other widgets' pictures do, and the live part over it;
    // draw() is the two in turn. The window keeps what holds still in an offscreen picture and
    // draws only the live parts, and whatever lies over them, anew at each frame.
    virtual bool isLive() const { return false; }
    virtual void drawBacking(NVGcontext*) {}
    virtual void drawLive(NVGcontext*) {}
    // Everything the widget paints lies inside, give or take anti-aliasing.
    virtual Rect paintBounds() const { return bounds; }
    virtual bool isInteractive() const { return true; }
    virtual std::optional<std::uint32_t> paramId() const { return std::nullopt; }
    virtual std::optional<Help> help() const { return std::nullopt; }
    virtual void pointerDown(Point, bool /*fine*/) {}
    virtual void pointerDrag(Point, bool /*fine*/) {}
    virtual void pointerUp() {}
    virtual void doubleClick() {}
    virtual void wheel(float /*dy*/, bool /*fine*/) {}
    virtual void hover(Point) {}
    virtual bool wantsTextEdit(Point) const { return false; }
    virtual std::string editText() const { return {}; }
    virtual EditOptions editOptions() const { return {}; }
    virtual void commitEdit(const std::string&) {}
    virtual bool acceptsFilesHere(const FileList&) const { return false; }
    virtual bool acceptsFilesAnywhere(const FileList&) const { return false; }
    virtual void dropFiles(const FileList&) {}
    virtual bool takesKeys() const { return false; }
    virtual void key(KeyCommand) {}
    virtual std::optional<Payload> dragPayload() const { return std::nullopt; }
    virtual bool acceptsPayload(const Payload&) const { return false; }
    virtual void dropPayload(const Payload&) {}

    Rect bounds;
    bool hovered = false;
    bool pressed = false;
    bool fileDropTarget = false;
    bool payloadTarget = false;
    const std::string* editBuffer = nullptr; // the View's edit text while this widget is edited
};

} // namespace kit::ui
