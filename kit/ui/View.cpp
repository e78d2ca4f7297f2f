/*
 * Routes pointer, key, text and file-drop input to a list of widgets and paints them, either whole
 * with draw or split into a still and a moving pass. Later widgets lie on top: hit tests search
 * the list from its end, while drawing runs from its start. A text edit, an open menu and the help
 * mode each get a press before the widgets do. For a split frame animateLayers comes first,
 * because drawStill, drawMoving and movingArea all read the layers it stores. The View owns the
 * widgets, so its plain pointers to them are cleared before they are destroyed.
 */
#include "kit/ui/View.h"

#include "kit/ui/Draw.h"
#include "kit/ui/Framebuffer.h"
#include "kit/ui/HelpOverlay.h"
#include "kit/ui/PopupMenu.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace kit::ui {

namespace {

// Anti-aliased edges and glows reach a little beyond what a widget paints.
constexpr float paintMargin = 2.0f;

// Keeps a scissor or transform set by one widget from reaching the next: StatusLine, for one, sets
// a scissor and leaves it set.
template <typename Draw> void drawSaved(NVGcontext* vg, Draw draw) {
    nvgSave(vg);
    draw();
    nvgRestore(vg);
}

// The smallest rectangle holding both.
Rect united(const Rect& a, const Rect& b) {
    // Width and height come from the outer edges: {0, 0, 10, 10} and {20, 5, 10, 10} give {0, 0,
    // 30, 15}.
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

// The topmost widget (last in the list) that satisfies the predicate.
template <typename Predicate>
Widget* lastWhere(const std::vector<std::unique_ptr<Widget>>& widgets, Predicate predicate) {
    const auto found =
        std::find_if(widgets.rbegin(), widgets.rend(), [&](const auto& widget) { return predicate(*widget); });
    return found != widgets.rend() ? found->get() : nullptr;
}

} // namespace

View::View(Point size) : size_(size) {}

// Widgets go before the pool whose framebuffers they hold.
View::~View() {
    menu_.reset();
    clearWidgets();
}

// Hands out the pool's entries in the order they are asked for. resetView rewinds the cursor, so
// rebuilt widgets reuse the same framebuffers. The pool holds pointers, so references given out
// stay valid while it grows.
Framebuffer& View::framebuffer() {
    if (framebufferCursor_ == framebuffers_.size())
        framebuffers_.push_back(std::make_unique<Framebuffer>());
    return *framebuffers_[framebufferCursor_++];
}

// The edit is committed first, while its widget still exists; the pointers are cleared before the
// widgets they point to go. The framebuffer pool itself stays for the next set of widgets.
void View::resetView(Point size) {
    if (editing_)
        endEdit(true);
    menu_.reset();
    helpTarget_ = nullptr;
    pressed_ = nullptr;
    hovered_ = nullptr;
    fileDropTarget_ = nullptr;
    clearWidgets();
    size_ = size;
    framebufferCursor_ = 0;
}

// Widgets go in reverse order of creation.
void View::clearWidgets() {
    // The drawing passes index widgets_ by the size of layers_, so it must not outlive the widgets
    // it describes.
    layers_.clear();
    // Popped one by one because vector::clear promises no order of destruction.
    while (!widgets_.empty())
        widgets_.pop_back();
}

// The edit, the menu and the help mode are asked in this order, and the first that applies takes
// the press; only help lets some presses through to the widgets.
void View::pointerDown(Point pos, bool fine, bool doubleClick) {
    if (editing_) {
        // A click elsewhere only ends the edit.
        if (hitTest(pos) != editing_ || !editing_->wantsTextEdit(pos))
            endEdit(true);
        return;
    }
    if (menu_) {
        PopupMenu::Click click = menu_->click(pos);
        if (click.closes) {
            // Run once the menu is gone, so that an action may open another.
            menu_.reset();
            if (click.action)
                click.action();
        }
        return;
    }
    if (helpShown_) {
        // While help is shown, a click reaches only controls that have none.
        const Widget* under = hitTest(pos);
        if (!under || under->help()) {
            // helpAt also finds widgets that take no pointer input, so a press on one of those
            // keeps help open. Only a press where nothing has help closes it.
            if (!helpAt(pos))
                closeHelp();
            return;
        }
    }

    pressed_ = hitTest(pos);
    if (!pressed_)
        return;
    if (doubleClick && pressed_->wantsTextEdit(pos)) {
        // pressed_ is emptied before the edit starts, so the coming pointerUp finds no press to
        // release and moves do not drag the widget.
        beginTextEdit(*std::exchange(pressed_, nullptr));
        return;
    }
    // Set before the handler runs: one that opens a menu ends the press through releasePress,
    // after which pressed_ is null.
    pressed_->pressed = true;
    if (doubleClick)
        pressed_->doubleClick();
    else
        pressed_->pointerDown(pos, fine);
}

void View::pointerMove(Point pos, bool fine) {
    if (menu_) {
        menu_->track(pos);
        return;
    }
    // The pressed widget gets every move until the release, even outside its bounds, and hovering
    // stands still meanwhile.
    if (pressed_) {
        pressed_->pointerDrag(pos, fine);
        return;
    }
    if (helpShown_)
        helpTarget_ = helpAt(pos);
    Widget* under = hitTest(pos);
    setHovered(under);
    if (under)
        under->hover(pos);
}

void View::pointerUp() {
    releasePress();
}

// pressed_ is emptied before pointerUp is called, so a handler that comes back here, say by
// opening a menu, does not release the same press twice.
void View::releasePress() {
    Widget* released = std::exchange(pressed_, nullptr);
    if (!released)
        return;
    released->pressed = false;
    released->pointerUp();
}

void View::setHovered(Widget* widget) {
    if (hovered_)
        hovered_->hovered = false;
    hovered_ = widget;
    if (hovered_)
        hovered_->hovered = true;
}

// During a press the drag goes on outside the window, so the hovered widget keeps its mark.
void View::pointerOut() {
    if (!pressed_)
        setHovered(nullptr);
}

void View::wheel(Point pos, float dy, bool fine) {
    if (menu_ || helpShown_)
        return;
    if (Widget* under = hitTest(pos))
        under->wheel(dy, fine);
}

// During an edit, Enter and Tab commit, Escape discards and Backspace deletes; Up and Down leave
// the switch and still reach the widget that takes keys. Without an edit every command goes there.
void View::key(KeyCommand command) {
    if (editing_) {
        switch (command) {
        case KeyCommand::Enter:
        case KeyCommand::Tab:
            endEdit(true);
            return;
        case KeyCommand::Escape:
            endEdit(false);
            return;
        case KeyCommand::Backspace:
            // Until the first change the old text counts as selected: Backspace on a fresh "440"
            // empties it, while after typing "44" it leaves "4".
            if (std::exchange(replaceOnType_, false))
                editText_.clear();
            else if (!editText_.empty())
                editText_.pop_back();
            return;
        case KeyCommand::Up:
        case KeyCommand::Down:
            break;
        }
    }
    if (Widget* taker = keyTaker())
        taker->key(command);
}

void View::text(std::string_view characters) {
    if (!editing_)
        return;
    for (const char byte : characters)
        typeByte(byte);
}

void View::typeByte(char byte) {
    // Only ASCII passes. The bytes of a multi-byte UTF-8 character are negative or above '~',
    // depending on the sign of char, and fail either way.
    const bool printable = byte >= ' ' && byte <= '~';
    const bool newline = byte == '\n' && editOptions_.allowNewline;
    if (!printable && !newline)
        return;
    // Reached only by an accepted byte, so a rejected one leaves the old text in place.
    if (std::exchange(replaceOnType_, false))
        editText_.clear();
    // Bytes beyond the limit are dropped: with a maxLength of 3, "1234" becomes "123". With
    // commaAsPoint, "1,5" is stored as "1.5".
    if (editText_.size() < editOptions_.maxLength)
        editText_.push_back(byte == ',' && editOptions_.commaAsPoint ? '.' : byte);
}

void View::focusOut(bool commit) {
    if (editing_)
        endEdit(commit);
}

std::optional<std::uint32_t> View::paramAt(Point pos) const {
    const Widget* under = hitTest(pos);
    return under ? under->paramId() : std::nullopt;
}

// The edit and the press end first, because an open menu takes over pointer moves and a drag would
// be left hanging. An empty list only closes the menu that was open.
void View::openMenu(MenuItems items, Point pos) {
    if (editing_)
        endEdit(true);
    releasePress();
    setHovered(nullptr);
    menu_.reset();
    if (!items.empty())
        menu_ = std::make_unique<PopupMenu>(std::move(items), pos);
}

void View::closeMenu() {
    menu_.reset();
}

// The first in the list wins, unlike in the hit tests, which take the last.
Widget* View::keyTaker() const {
    const auto taker = std::ranges::find_if(widgets_, [](const auto& widget) { return widget->takesKeys(); });
    return taker == widgets_.end() ? nullptr : taker->get();
}

bool View::isAnimating() const {
    return std::ranges::any_of(widgets_, [](const auto& widget) { return widget->isAnimating(); });
}

void View::beginTextEdit(Widget& widget) {
    if (editing_)
        endEdit(true);
    editOptions_ = widget.editOptions();
    editText_ = widget.editText();
    replaceOnType_ = true;
    editing_ = &widget;
    // The widget sees the View's own string, so typing shows without further calls; endEdit must
    // take the pointer back.
    widget.editBuffer = &editText_;
}

// Needs a running edit: edited is used unchecked, and each caller tests editing_ first. All edit
// state is cleared before commitEdit, so that a new edit started there is not wiped out
// afterwards.
void View::endEdit(bool commit) {
    Widget* edited = std::exchange(editing_, nullptr);
    edited->editBuffer = nullptr;
    // The widget gets its own copy: committing may start another edit.
    std::string text = std::exchange(editText_, {});
    if (commit)
        edited->commitEdit(text);
}

void View::setHelpShown(bool shown) {
    helpShown_ = shown;
    if (!shown)
        helpTarget_ = nullptr;
}

bool View::fileDragOver(Point pos, const FileList& files) {
    setFileDropTarget(findFileDropTarget(pos, files));
    return fileDropTarget_ != nullptr;
}

void View::fileDragLeave() {
    setFileDropTarget(nullptr);
}

// The target is looked up again at the drop position, not taken from the last drag, and the
// highlight goes before the widget handles the files.
bool View::fileDrop(Point pos, const FileList& files) {
    Widget* target = findFileDropTarget(pos, files);
    setFileDropTarget(nullptr);
    if (!target)
        return false;
    target->dropFiles(files);
    return true;
}

// The topmost interactive widget under the pointer has first say; if it declines, the topmost
// widget that accepts these files anywhere gets them.
Widget* View::findFileDropTarget(Point pos, const FileList& files) const {
    if (menu_ || helpShown_)
        return nullptr;
    if (Widget* under = hitTest(pos); under && under->acceptsFilesHere(files))
        return under;
    return lastWhere(widgets_, [&](const Widget& widget) { return widget.acceptsFilesAnywhere(files); });
}

void View::setFileDropTarget(Widget* target) {
    if (fileDropTarget_)
        fileDropTarget_->fileDropTarget = false;
    fileDropTarget_ = target;
    if (fileDropTarget_)
        fileDropTarget_->fileDropTarget = true;
}

void View::prepare(NVGcontext* vg, double zoom, double dt) {
    for (const auto& widget : widgets_)
        widget->prepare(vg, zoom, dt);
}

// Draws a whole frame without layers: each widget is advanced just before it is drawn, and layers_
// is neither read nor changed.
void View::draw(NVGcontext* vg, double dt) {
    drawBackground(vg);
    for (const auto& widget : widgets_) {
        widget->animate(dt);
        drawSaved(vg, [&] { widget->draw(vg); });
    }
    drawOverlays(vg);
}

void View::drawBackground(NVGcontext* vg) const {
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, size_.x, size_.y);
    nvgFillColor(vg, rgb(palette::background));
    nvgFill(vg);
}

// Drawn after all widgets, with the menu last so that it lies above the help.
void View::drawOverlays(NVGcontext* vg) {
    if (helpShown_)
        drawSaved(vg, [&] { drawHelpOverlay(vg, *this); });
    if (menu_)
        drawSaved(vg, [&] { menu_->draw(vg, size_); });
}

bool View::hasLiveWidgets() const {
    return std::ranges::any_of(widgets_, [](const auto& widget) { return widget->isLive(); });
}

// A picture can be kept in the still layer, which is drawn first, when nothing that moves lies
// under it: pictures on different pixels may be drawn in any order.
std::vector<View::Layer> View::sortIntoLayers() const {
    std::vector<Layer> layers;
    layers.reserve(widgets_.size());
    std::vector<Rect> moving;
    for (const auto& widget : widgets_) {
        // For example, a Stage with nothing moving below it is Live, buttons over it are Moving, a
        // ReductionCurve over it is LiveMoving, and a widget clear of them all stays Still.
        const Rect area = widget->paintBounds().grownBy(paintMargin);
        const bool overMoving =
            std::ranges::any_of(moving, [&area](const Rect& below) { return below.overlaps(area); });
        if (widget->isLive())
            layers.push_back(overMoving ? Layer::LiveMoving : Layer::Live);
        else
            layers.push_back(overMoving ? Layer::Moving : Layer::Still);
        // A widget redrawn because of what lies below counts as moving too, so whatever overlaps
        // it must also be redrawn. Only Still widgets are left out.
        if (widget->isLive() || overMoving)
            moving.push_back(area);
    }
    return layers;
}

// Advances every widget by one frame and tells whether the still picture must be drawn again.
bool View::animateLayers(double dt) {
    std::vector<Layer> layers = sortIntoLayers();
    // A widget that changed layer must enter or leave the still picture. After a reset layers_ is
    // empty, so the first frame with widgets counts as a change.
    bool stillChanges = layers != layers_;
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        // Asked before the step, which takes the change in.
        stillChanges = stillChanges || (layers[i] == Layer::Still && widgets_[i]->isAnimating());
        widgets_[i]->animate(dt);
    }
    layers_ = std::move(layers);
    return stillChanges;
}

// A Live widget gives only its backing here and the rest in drawMoving; Moving and LiveMoving
// widgets are left wholly to that pass, since they lie over something that changes.
void View::drawStill(NVGcontext* vg) {
    drawBackground(vg);
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        Widget& widget = *widgets_[i];
        if (layers_[i] == Layer::Still)
            drawSaved(vg, [&] { widget.draw(vg); });
        else if (layers_[i] == Layer::Live)
            drawSaved(vg, [&] { widget.drawBacking(vg); });
    }
}

void View::drawMoving(NVGcontext* vg) {
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        Widget& widget = *widgets_[i];
        if (layers_[i] == Layer::Moving || layers_[i] == Layer::LiveMoving)
            drawSaved(vg, [&] { widget.draw(vg); });
        else if (layers_[i] == Layer::Live)
            drawSaved(vg, [&] { widget.drawLive(vg); });
    }
    drawOverlays(vg);
}

// The part of the view that drawMoving may paint: one rectangle around everything not Still, with
// the same margin as in the sorting. Help or a menu may reach anywhere, so they make it the whole
// view, as does having nothing that moves.
Rect View::movingArea() const {
    const Rect whole{0, 0, size_.x, size_.y};
    if (helpShown_ || menu_)
        return whole;
    std::optional<Rect> area;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        if (layers_[i] == Layer::Still)
            continue;
        const Rect painted = widgets_[i]->paintBounds().grownBy(paintMargin);
        area = area ? united(*area, painted) : painted;
    }
    return area.value_or(whole);
}

// The Framebuffer objects stay in the pool, because widgets hold references to them; only what
// they hold is released.
void View::releaseGraphics() {
    for (const auto& framebuffer : framebuffers_)
        framebuffer->release();
}

Widget* View::hitTest(Point pos) const {
    return lastWhere(widgets_,
                     [&](const Widget& widget) { return widget.isInteractive() && widget.bounds.contains(pos); });
}

// Unlike hitTest, this also finds widgets that are not interactive, so displays can explain
// themselves.
Widget* View::helpAt(Point pos) const {
    return lastWhere(widgets_, [&](const Widget& widget) { return widget.help() && widget.bounds.contains(pos); });
}

} // namespace kit::ui
