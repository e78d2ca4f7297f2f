#pragma once

#include "kit/core/MenuItem.h"
#include "kit/ui/Widget.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct NVGcontext;

namespace kit::ui {

class PopupMenu;
class Framebuffer;

// Help overlay texts, set by the window.
struct HelpTexts {
    std::string name;
    std::string description;
    std::string version;
    std::string credit;
};

// Owns the widgets of one editor in a flat list (the stacking order), routes
// input to them, runs the one text edit and the popup menu, and keeps the
// offscreen framebuffers that survive rebuilds.
class View {
public:
    explicit View(Point size = {});
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Building.
    template <typename W, typename... Args> W& add(Args&&... args) {
        auto widget = std::make_unique<W>(std::forward<Args>(args)...);
        W& added = *widget;
        widgets_.push_back(std::move(widget));
        return added;
    }
    // The next pool entry in build order, so that a widget rebuilt at the same
    // place gets its framebuffer (and its GL objects) back.
    Framebuffer& framebuffer();
    void resetView(Point size);
    Point size() const { return size_; }
    const std::vector<std::unique_ptr<Widget>>& widgets() const { return widgets_; }

    // Input in view units.
    void pointerDown(Point pos, bool fine, bool doubleClick);
    void pointerMove(Point pos, bool fine);
    void pointerUp();
    void pointerOut();
    void wheel(Point pos, float dy, bool fine);
    void key(KeyCommand command);
    void text(std::string_view characters);
    void focusOut(bool commit);
    std::optional<std::uint32_t> paramAt(Point pos) const;
    // An empty list opens nothing.
    void openMenu(MenuItems items, Point pos);
    void closeMenu();
    bool menuOpen() const { return menu_ != nullptr; }
    PopupMenu* menu() { return menu_.get(); }
    Widget* keyTaker() const;
    bool isAnimating() const;

    // Editing.
    void beginTextEdit(Widget& widget);
    bool editing() const { return editing_ != nullptr; }
    const Widget* editedWidget() const { return editing_; }
    const std::string& editTextBuffer() const { return editText_; }
    bool replaceOnType() const { return replaceOnType_; }
    // Clipboard text arrives exactly as typed text would.
    void pasteIntoEdit(std::string_view text) { this->text(text); }

    // Help overlay.
    bool helpShown() const { return helpShown_; }
    void setHelpShown(bool shown);
    void closeHelp() { setHelpShown(false); }
    const Widget* helpTarget() const { return helpTarget_; }
    void setHelpTarget(const Widget* widget) { helpTarget_ = widget; }
    HelpTexts helpTexts;

    // Files dragged from the desktop, in view units. The target, which carries
    // the widget's flag, is the widget under the point that takes the files
    // there, else the last one that takes them anywhere; there is none while
    // a menu or the help overlay is open. Over and drop answer whether there
    // is a target; drop hands it the files and forgets it.
    bool fileDragOver(Point pos, const FileList& files);
    void fileDragLeave();
    bool fileDrop(Point pos, const FileList& files);
    Widget* fileDropTarget() const { return fileDropTarget_; }

    // Frame, drawn whole, or in two layers (see Widget::isLive): the still one, which the
    // window keeps offscreen, and the moving one drawn over it at each frame.
    void prepare(NVGcontext* vg, double zoom, double dt);
    void draw(NVGcontext* vg, double dt);
    bool hasLiveWidgets() const;
    // Steps every widget's animation, in order, and sorts the widgets into the layers. True
    // when the still layer changes with it: a widget in it animates (its picture changes), or
    // the layers are made up differently than at the last frame.
    bool animateLayers(double dt);
    // The background, the still widgets and the backings of live widgets that nothing moving lies under.
    void drawStill(NVGcontext* vg);
    // The rest in stacking order: the live parts, whatever lies over them, then help and menu.
    void drawMoving(NVGcontext* vg);
    // Where drawMoving paints, as sorted at the last layered frame: the whole view while help or
    // a menu is shown.
    Rect movingArea() const;
    // Releases the framebuffers' GL objects (the context is going away).
    void releaseGraphics();

    Widget* hitTest(Point pos) const;
    Widget* helpAt(Point pos) const;

private:
    // Where a widget's picture goes when the frame is drawn in layers.
    enum class Layer : std::uint8_t {
        Still,      // all of it into the still layer
        Moving,     // all of it anew at each frame: it lies over something that moves
        Live,       // its backing into the still layer, its live part anew
        LiveMoving, // both anew: its backing lies over something that moves
    };
    std::vector<Layer> sortIntoLayers() const;
    void drawBackground(NVGcontext* vg) const;
    void drawOverlays(NVGcontext* vg);

    void endEdit(bool commit);
    void typeByte(char byte);
    void releasePress();
    void setHovered(Widget* widget);
    void clearWidgets();
    Widget* findFileDropTarget(Point pos, const FileList& files) const;
    void setFileDropTarget(Widget* target);

    Point size_;
    std::vector<std::unique_ptr<Widget>> widgets_;
    std::vector<Layer> layers_; // one per widget, as sorted at the last layered frame
    std::vector<std::unique_ptr<Framebuffer>> framebuffers_;
    std::size_t framebufferCursor_ = 0;
    Widget* pressed_ = nullptr;
    Widget* hovered_ = nullptr;
    std::unique_ptr<PopupMenu> menu_;
    bool helpShown_ = false;
    const Widget* helpTarget_ = nullptr;
    Widget* editing_ = nullptr;
    Widget* fileDropTarget_ = nullptr;
    std::string editText_;
    EditOptions editOptions_;
    bool replaceOnType_ = true;
};

} // namespace kit::ui
