#pragma once

#include "kit/ui/Widget.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kit::ui {

// Makes a native window a place to drop files from the desktop for as long
// as this object lives. Positions are pixels in the window; the owner turns
// them into view units. The callables run on the thread that made this
// object and are never called after it is gone. Platform part
// (DropTarget_x11.cpp, DropTarget_win.cpp).
class DropTarget {
public:
    // True when a drop here would be taken; the desktop shows the pointer to match.
    using DragOver = std::function<bool(double x, double y, const FileList& files)>;
    using Leave = std::function<void()>;
    // True when a widget took the files.
    using Drop = std::function<bool(double x, double y, const FileList& files)>;

    DropTarget(std::uintptr_t window, DragOver dragOver, Leave leave, Drop drop);
    ~DropTarget();
    // The platform's registration refers to this object.
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

private:
    struct Registration;
    std::unique_ptr<Registration> registration_;
};

} // namespace kit::ui
