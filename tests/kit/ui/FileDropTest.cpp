// Files dragged from the desktop: which widget the View offers them to, and
// when it offers them to none.
#include "kit/core/MenuItem.h"
#include "kit/ui/View.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kit::Point;
using kit::Rect;
using kit::ui::FileList;
using kit::ui::View;

// A widget whose two answers about files are fixed when it is built, and which keeps each list
// dropped on it. The tests read that record to see which widget the View chose, next to the View's
// own target pointer and the widget's flag.
class Catcher : public kit::ui::Widget {
public:
    enum class Takes { Nothing, Here, Anywhere };
    Catcher(Rect area, Takes what) : Widget(area), takes_(what) {}

    void draw(NVGcontext*) override {}
    // An empty list is refused even here, so a test can get a refusal at a position that otherwise
    // accepts.
    bool acceptsFilesHere(const FileList& files) const override { return takes_ == Takes::Here && !files.empty(); }
    bool acceptsFilesAnywhere(const FileList&) const override { return takes_ == Takes::Anywhere; }
    void dropFiles(const FileList& files) override { dropped.push_back(files); }

    std::vector<FileList> dropped;

private:
    Takes takes_;
};

using Takes = Catcher::Takes;
const FileList kick{"/samples/kick.wav", "/samples/kick 2.wav"};

class FileDropTest : public ::testing::Test {
protected:
    // The view holds the widget. Widgets added later lie on top of earlier ones, so the order of
    // the calls matters where areas overlap.
    Catcher& add(Rect area, Takes what) { return view.add<Catcher>(area, what); }

    View view{{528, 640}};
};

TEST_F(FileDropTest, AWidgetThatTakesFilesWhereTheyAreGetsTheDrop) {
    Catcher& slot = add({0, 100, 100, 100}, Takes::Here);
    EXPECT_TRUE(view.fileDragOver({50, 150}, kick));
    EXPECT_EQ(view.fileDropTarget(), &slot);
    EXPECT_TRUE(slot.fileDropTarget);

    // The slot covers x from 0 to 100, so 150 misses it. The refusal alone has to clear the flag;
    // no fileDragLeave is sent.
    EXPECT_FALSE(view.fileDragOver({150, 150}, kick)) << "outside it";
    EXPECT_FALSE(slot.fileDropTarget);
    // The position is good again, but the empty list makes acceptsFilesHere false.
    EXPECT_FALSE(view.fileDragOver({50, 150}, {})) << "it refuses this list";

    EXPECT_TRUE(view.fileDragOver({50, 150}, kick));
    // A drop both hands over the list and ends the drag, so the flag and the target are gone
    // afterwards.
    EXPECT_TRUE(view.fileDrop({50, 150}, kick));
    EXPECT_EQ(slot.dropped, std::vector<FileList>{kick});
    EXPECT_FALSE(slot.fileDropTarget);
    EXPECT_EQ(view.fileDropTarget(), nullptr);
}

TEST_F(FileDropTest, ElsewhereTheLastWidgetThatTakesFilesAnywhereGetsThem) {
    Catcher& first = add({0, 100, 100, 100}, Takes::Anywhere);
    Catcher& last = add({200, 100, 100, 100}, Takes::Anywhere);
    Catcher& slot = add({0, 300, 100, 100}, Takes::Here);
    add({0, 330, 100, 20}, Takes::Nothing); // on top of part of the slot

    struct Case {
        const char* what;
        Point pos;
        const Catcher* target;
    };
    // The cover spans y from 330 to 350. A point at 310 therefore reaches the slot, while at 340
    // the cover refuses and the slot beneath it is passed over: the files fall to the last widget
    // that takes them anywhere.
    const Case cases[] = {
        {"empty space", {400, 500}, &last},
        {"over the first that takes them anywhere", {50, 150}, &last},
        {"over the one that takes them here", {50, 310}, &slot},
        {"over a widget on top of it that takes none", {50, 340}, &last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(view.fileDragOver(c.pos, kick));
        EXPECT_EQ(view.fileDropTarget(), c.target);
        // The flags add up as integers. A sum of 1 shows that moving from one target to the next
        // also cleared the old flag.
        EXPECT_EQ(first.fileDropTarget + last.fileDropTarget + slot.fileDropTarget, 1) << "one flag only";
    }

    view.fileDragLeave();
    EXPECT_EQ(view.fileDropTarget(), nullptr);
    EXPECT_FALSE(last.fileDropTarget);

    // No fileDragOver comes between the leave and this drop, so fileDrop has to find its target
    // from the position itself.
    EXPECT_TRUE(view.fileDrop({400, 500}, kick));
    EXPECT_EQ(last.dropped.size(), 1u);
    EXPECT_TRUE(first.dropped.empty());
    EXPECT_TRUE(slot.dropped.empty());
}

TEST_F(FileDropTest, DragsAreRefusedWhileTheHelpOverlayOrAMenuIsOpen) {
    struct Case {
        const char* what;
        std::function<void(View&)> open;
        std::function<void(View&)> close;
    };
    // Each opener is paired with its own closer, so one loop body serves both and the next case
    // starts with a view that accepts drags again.
    const Case cases[] = {
        {"help overlay", [](View& v) { v.setHelpShown(true); }, [](View& v) { v.closeHelp(); }},
        {"popup menu",
         [](View& v) {
             kit::MenuItems items;
             items.push_back(kit::MenuItem::actionItem("Reset", [] {}));
             v.openMenu(std::move(items), {300, 300});
         },
         [](View& v) { v.closeMenu(); }},
    };
    Catcher& slot = add({0, 100, 100, 100}, Takes::Here);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes the slot the target first, so that the cleared flag below is a change and not just
        // its initial state. In the second pass it also shows that closing the help overlay lets
        // drags in again.
        ASSERT_TRUE(view.fileDragOver({50, 150}, kick));
        c.open(view);
        EXPECT_FALSE(view.fileDragOver({50, 150}, kick));
        EXPECT_FALSE(slot.fileDropTarget);
        EXPECT_FALSE(view.fileDrop({50, 150}, kick));
        EXPECT_TRUE(slot.dropped.empty());
        c.close(view);
    }
}

TEST_F(FileDropTest, WithNoWidgetThatTakesFilesADropDoesNothing) {
    Catcher& plain = add({0, 100, 100, 100}, Takes::Nothing);
    EXPECT_FALSE(view.fileDragOver({50, 150}, kick));
    EXPECT_FALSE(view.fileDrop({50, 150}, kick));
    EXPECT_FALSE(plain.fileDropTarget);
    // With no target there is nothing to fall back on, so even the widget under the pointer
    // receives no list.
    EXPECT_TRUE(plain.dropped.empty());
    EXPECT_EQ(view.fileDropTarget(), nullptr);
}

} // namespace
