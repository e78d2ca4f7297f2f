// The GL entry points, and NanoVG's GL3 back end with its framebuffer helpers
// compiled once here, so that their calls go through the resolved pointers.
#include "kit/ui/GlFunctions.h"

extern "C" {
#include <pugl/gl.h>
}

#include <nanovg.h>
#define NANOVG_GL3_IMPLEMENTATION
#include <nanovg_gl.h>
#include <nanovg_gl_utils.h>

#define KIT_GL_DEFINE(type, name) type name = nullptr;
KIT_GL_FUNCTIONS(KIT_GL_DEFINE)
#undef KIT_GL_DEFINE

namespace kit::ui::gl {

namespace {
template <typename Function> bool resolve(Function& function, const char* name) {
    function = reinterpret_cast<Function>(puglGetProcAddress(name));
    return function != nullptr;
}
} // namespace

bool loadFunctions() {
    bool complete = true;
#define KIT_GL_RESOLVE(type, name) complete = resolve(name, #name) && complete;
    KIT_GL_FUNCTIONS(KIT_GL_RESOLVE)
#undef KIT_GL_RESOLVE
    return complete;
}

} // namespace kit::ui::gl
