// The GL entry points beyond 1.1, resolved for the current context.
#include "kit/ui/GlFunctions.h"

extern "C" {
#include <pugl/gl.h>
}

// The header's defines turn name into kit::ui::gl::name, so these definitions stand outside that
// namespace. Each pointer is null until loadFunctions runs.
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
// #name is not macro-expanded, so the lookup gets the plain GL name. resolve comes before the &&
// so that one missing entry does not stop the rest from being resolved.
#define KIT_GL_RESOLVE(type, name) complete = resolve(name, #name) && complete;
    KIT_GL_FUNCTIONS(KIT_GL_RESOLVE)
#undef KIT_GL_RESOLVE
    return complete;
}

// The caller owns the returned shader.
GLuint compiledShader(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return shader;
    glDeleteShader(shader);
    return 0;
}

} // namespace kit::ui::gl
