// On X11 the editor registers nothing: without an XdndAware property on its
// window, the desktop treats the editor as no drop target and refuses every
// drag onto it. No widget of this system takes files, so that is the whole
// of the behaviour wanted; the host's own window is not touched.
#include "kit/ui/DropTarget.h"

namespace kit::ui {

struct DropTarget::Registration {};

DropTarget::DropTarget(std::uintptr_t, DragOver, Leave, Drop) {}

DropTarget::~DropTarget() = default;

} // namespace kit::ui
