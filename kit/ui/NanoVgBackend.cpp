// NanoVG's GL3 back end and its framebuffer helpers, compiled once here so that their GL calls
// go through the resolved pointers, and the specialisation of its program per kind of paint.
//
// The back end draws every paint with one program whose fragment stage branches on the paint's
// kind, a value of the call's uniform block. A software rasteriser evaluates every branch for
// every pixel. The specialisation takes that program's own fragment source back from OpenGL,
// fixes the kind in a copy per kind, and, while a frame is flushed, follows the back end's calls:
// when it binds a call's uniforms, the program made for that call's kind takes over; when it
// writes the stencil alone, the one for plain fills, whose colour nobody sees, stands in. Each
// pass keeps the back end's vertices, uniforms, stencil and blend states.
#include "kit/ui/NanoVgBackend.h"

#include "kit/ui/GlFunctions.h"

#include <nanovg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kit::ui::paint {

// The calls of the back end that the specialisation follows.
void useProgram(GLuint program);
void colorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void bindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size);
void uniform1i(GLint location, GLint value);
void uniform2fv(GLint location, GLsizei count, const GLfloat* value);
void stencilOp(GLenum stencilFails, GLenum depthFails, GLenum passes);
void stencilOpSeparate(GLenum face, GLenum stencilFails, GLenum depthFails, GLenum passes);
void drawArrays(GLenum mode, GLint first, GLsizei count);
void enable(GLenum capability);
void disable(GLenum capability);

} // namespace kit::ui::paint

#undef glUseProgram
#undef glBufferData
#undef glBindBufferRange
#undef glUniform1i
#undef glUniform2fv
#undef glStencilOpSeparate
#define glUseProgram kit::ui::paint::useProgram
#define glColorMask kit::ui::paint::colorMask
#define glBufferData kit::ui::paint::bufferData
#define glBindBufferRange kit::ui::paint::bindBufferRange
#define glUniform1i kit::ui::paint::uniform1i
#define glUniform2fv kit::ui::paint::uniform2fv
#define glStencilOp kit::ui::paint::stencilOp
#define glStencilOpSeparate kit::ui::paint::stencilOpSeparate
#define glDrawArrays kit::ui::paint::drawArrays
#define glEnable kit::ui::paint::enable
#define glDisable kit::ui::paint::disable
#define NANOVG_GL3_IMPLEMENTATION
#include <nanovg_gl.h>
#include <nanovg_gl_utils.h>
#undef glUseProgram
#undef glColorMask
#undef glBufferData
#undef glBindBufferRange
#undef glUniform1i
#undef glUniform2fv
#undef glStencilOp
#undef glStencilOpSeparate
#undef glDrawArrays
#undef glEnable
#undef glDisable
#define glUseProgram kit::ui::gl::glUseProgram
#define glBufferData kit::ui::gl::glBufferData
#define glBindBufferRange kit::ui::gl::glBindBufferRange
#define glUniform1i kit::ui::gl::glUniform1i
#define glUniform2fv kit::ui::gl::glUniform2fv
#define glStencilOpSeparate kit::ui::gl::glStencilOpSeparate

namespace kit::ui {

namespace {

// The kinds of paint the back end's fragment stage tells apart (NSVG_SHADER_*), in its order.
constexpr std::array paintKinds{NSVG_SHADER_FILLGRAD, NSVG_SHADER_FILLIMG, NSVG_SHADER_SIMPLE, NSVG_SHADER_IMG};
// How the fragment stage tests the kind, and the name the copies test instead.
constexpr std::string_view kindTest = "(type == ";
constexpr std::string_view fixedKindTest = "(paintKind == ";

// A uniform outside the block, by its location in the back end's program and in a copy.
struct UniformLocation {
    GLint shared = -1;
    GLint own = -1;
};

struct KindProgram {
    GLuint program = 0;
    std::vector<UniformLocation> uniforms;
};

// The copies for one back-end context, and where its flush stands.
struct Specialisation {
    GLNVGcontext* backEnd = nullptr;
    std::array<KindProgram, paintKinds.size()> kinds{};
    const unsigned char* uniformData = nullptr; // the flush's uniform blocks, valid while it runs
    GLsizeiptr uniformBytes = 0;
    const unsigned char* vertexData = nullptr; // the flush's vertices, valid while it runs
    GLsizeiptr vertexBytes = 0;
    std::array<GLint, 4> viewport{};
    int boundKind = -1;
    bool discardsNothing = false; // the bound uniforms let every fragment through
    bool coloursWritten = true;
    bool stencilTested = false;
    bool stencilZeroed = false; // a pass that zeroes the stencil wherever it draws
    GLuint inUse = 0;

    ~Specialisation() {
        for (const KindProgram& kind : kinds)
            if (kind.program)
                glDeleteProgram(kind.program);
    }
};

// Contexts are made, flushed and deleted on the thread that owns their OpenGL context; the list
// is shared, the flush in progress is that thread's.
std::mutex specialisationsMutex;
std::vector<std::unique_ptr<Specialisation>> specialisations;
thread_local Specialisation* flushing = nullptr;

std::string shaderSource(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    std::string source(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    glGetShaderSource(shader, length, &written, source.data());
    source.resize(static_cast<std::size_t>(written));
    return source;
}

// The fragment source with the paint's kind fixed, or empty when the source does not test the
// kind the way it is known to.
std::string fixedKindSource(std::string source, int kind) {
    std::size_t found = source.find(kindTest);
    if (found == std::string::npos)
        return {};
    for (; found != std::string::npos; found = source.find(kindTest, found))
        source.replace(found, kindTest.size(), fixedKindTest);
    // After the version line, which must come first.
    const std::size_t afterVersion = source.rfind("#version", 0) == 0 ? source.find('\n') + 1 : 0;
    source.insert(afterVersion, "#define paintKind " + std::to_string(kind) + "\n");
    return source;
}

// Each active attribute or uniform of a program by name; getActive is glGetActiveAttrib or
// glGetActiveUniform, which take the same arguments.
template <typename GetActive, typename Use>
void forEachActiveName(GLuint program, GLenum countQuery, GetActive getActive, Use use) {
    GLint count = 0;
    glGetProgramiv(program, countQuery, &count);
    for (GLint i = 0; i < count; ++i) {
        std::array<GLchar, 64> name{};
        GLint size = 0;
        GLenum type = 0;
        getActive(program, static_cast<GLuint>(i), name.size(), nullptr, &size, &type, name.data());
        use(name.data());
    }
}

// Attribute locations as the back end bound them in its program.
void bindAttributesAs(GLuint shared, GLuint program) {
    forEachActiveName(shared, GL_ACTIVE_ATTRIBUTES, glGetActiveAttrib, [&](const GLchar* name) {
        glBindAttribLocation(program, static_cast<GLuint>(glGetAttribLocation(shared, name)), name);
    });
}

std::vector<UniformLocation> matchingUniforms(GLuint shared, GLuint program) {
    std::vector<UniformLocation> uniforms;
    forEachActiveName(shared, GL_ACTIVE_UNIFORMS, glGetActiveUniform, [&](const GLchar* name) {
        const GLint location = glGetUniformLocation(shared, name);
        if (location >= 0) // members of the uniform block have none
            uniforms.push_back({location, glGetUniformLocation(program, name)});
    });
    return uniforms;
}

KindProgram kindProgram(const GLNVGshader& shared, const std::string& fragmentSource) {
    const GLuint fragment = gl::compiledShader(GL_FRAGMENT_SHADER, fragmentSource.c_str());
    if (!fragment)
        return {};
    KindProgram kind{glCreateProgram(), {}};
    glAttachShader(kind.program, shared.vert);
    glAttachShader(kind.program, fragment);
    bindAttributesAs(shared.prog, kind.program);
    glLinkProgram(kind.program);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(kind.program, GL_LINK_STATUS, &linked);
    const GLuint block = glGetUniformBlockIndex(kind.program, "frag");
    if (linked != GL_TRUE || block == GL_INVALID_INDEX) {
        glDeleteProgram(kind.program);
        return {};
    }
    glUniformBlockBinding(kind.program, block, GLNVG_FRAG_BINDING);
    kind.uniforms = matchingUniforms(shared.prog, kind.program);
    return kind;
}

std::unique_ptr<Specialisation> specialise(GLNVGcontext* backEnd) {
    auto specialisation = std::make_unique<Specialisation>();
    specialisation->backEnd = backEnd;
    const std::string source = shaderSource(backEnd->shader.frag);
    for (std::size_t i = 0; i < paintKinds.size(); ++i) {
        const std::string fixed = fixedKindSource(source, paintKinds[i]);
        specialisation->kinds[i] = fixed.empty() ? KindProgram{} : kindProgram(backEnd->shader, fixed);
        if (!specialisation->kinds[i].program)
            return nullptr;
    }
    return specialisation;
}

Specialisation* specialisationOf(const void* backEnd) {
    const std::scoped_lock lock(specialisationsMutex);
    for (const auto& specialisation : specialisations)
        if (specialisation->backEnd == backEnd)
            return specialisation.get();
    return nullptr;
}

void flushSpecialised(void* backEnd) {
    flushing = specialisationOf(backEnd);
    if (flushing)
        glGetIntegerv(GL_VIEWPORT, flushing->viewport.data());
    glnvg__renderFlush(backEnd);
    flushing = nullptr;
}

void deleteSpecialised(void* backEnd) {
    {
        const std::scoped_lock lock(specialisationsMutex);
        std::erase_if(specialisations,
                      [backEnd](const auto& specialisation) { return specialisation->backEnd == backEnd; });
    }
    glnvg__renderDelete(backEnd);
}

// The program for the pass about to be drawn: the back end's own outside a specialised flush.
GLuint passProgram(const Specialisation& specialisation, GLuint shared) {
    constexpr std::size_t plainFill = 2; // NSVG_SHADER_SIMPLE's place in paintKinds
    if (!specialisation.coloursWritten)
        return specialisation.kinds[plainFill].program;
    for (std::size_t i = 0; i < paintKinds.size(); ++i)
        if (paintKinds[i] == specialisation.boundKind)
            return specialisation.kinds[i].program;
    return shared;
}

void usePassProgram(Specialisation& specialisation) {
    const GLuint program = passProgram(specialisation, specialisation.backEnd->shader.prog);
    if (program != specialisation.inUse)
        glUseProgram(program);
    specialisation.inUse = program;
}

// Sets a uniform outside the block in the back end's program and in each copy.
template <typename Set> void setInEveryProgram(GLint location, Set set) {
    set(location);
    if (!flushing || flushing->inUse != flushing->backEnd->shader.prog)
        return;
    for (const KindProgram& kind : flushing->kinds)
        for (const UniformLocation& uniform : kind.uniforms)
            if (uniform.shared == location) {
                glUseProgram(kind.program);
                set(uniform.own);
            }
    glUseProgram(flushing->inUse);
}

// A stroke's last pass draws its triangles again with colours off only to zero the stencil
// under them, which is zero everywhere else. Clearing the rectangle around them leaves the same
// stencil, for two triangles instead of thousands on a long outline.
bool clearsStencilUnder(const Specialisation& specialisation) {
    return !specialisation.coloursWritten && specialisation.stencilTested && specialisation.stencilZeroed &&
           specialisation.discardsNothing;
}

void clearStencilAround(const Specialisation& specialisation, GLint first, GLsizei count) {
    const auto* vertices = reinterpret_cast<const NVGvertex*>(specialisation.vertexData);
    const float viewWidth = specialisation.backEnd->view[0];
    const float viewHeight = specialisation.backEnd->view[1];
    float left = viewWidth, right = 0.0f, top = viewHeight, bottom = 0.0f;
    for (GLint i = first; i < first + count; ++i) {
        left = std::min(left, vertices[i].x);
        right = std::max(right, vertices[i].x);
        top = std::min(top, vertices[i].y);
        bottom = std::max(bottom, vertices[i].y);
    }
    const auto& [x, y, width, height] = specialisation.viewport;
    // In pixels, rows counted from the bottom, one pixel wider on each side than the triangles.
    const auto pixel = [](float at, float view, GLint pixels) {
        return std::clamp(at / view * static_cast<float>(pixels), 0.0f, static_cast<float>(pixels));
    };
    const GLint x0 = static_cast<GLint>(std::floor(pixel(left, viewWidth, width))) - 1;
    const GLint x1 = static_cast<GLint>(std::ceil(pixel(right, viewWidth, width))) + 1;
    const GLint y0 = static_cast<GLint>(std::floor(pixel(viewHeight - bottom, viewHeight, height))) - 1;
    const GLint y1 = static_cast<GLint>(std::ceil(pixel(viewHeight - top, viewHeight, height))) + 1;
    glEnable(GL_SCISSOR_TEST);
    glScissor(x + x0, y + y0, x1 - x0, y1 - y0);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST); // as the back end keeps it
}

bool holdsVertices(const Specialisation& specialisation, GLint first, GLsizei count) {
    const auto end = static_cast<GLsizeiptr>(first + count) * GLsizeiptr{sizeof(NVGvertex)};
    return specialisation.vertexData && first >= 0 && count > 0 && end <= specialisation.vertexBytes;
}

} // namespace

namespace paint {

void useProgram(GLuint program) {
    glUseProgram(program);
    if (!flushing)
        return;
    flushing->inUse = program;
    flushing->boundKind = -1;
    flushing->coloursWritten = true;
}

void colorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
    ::glColorMask(red, green, blue, alpha);
    if (!flushing || !flushing->inUse)
        return;
    flushing->coloursWritten = red || green || blue || alpha;
    usePassProgram(*flushing);
}

void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    glBufferData(target, size, data, usage);
    if (!flushing)
        return;
    if (target == GL_UNIFORM_BUFFER) {
        flushing->uniformData = static_cast<const unsigned char*>(data);
        flushing->uniformBytes = size;
    } else if (target == GL_ARRAY_BUFFER) {
        flushing->vertexData = static_cast<const unsigned char*>(data);
        flushing->vertexBytes = size;
    }
}

void bindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size) {
    glBindBufferRange(target, index, buffer, offset, size);
    if (!flushing || !flushing->inUse || target != GL_UNIFORM_BUFFER || index != GLNVG_FRAG_BINDING)
        return;
    GLNVGfragUniforms uniforms{};
    const bool known =
        flushing->uniformData && offset >= 0 && offset + GLintptr{sizeof uniforms} <= flushing->uniformBytes;
    if (known)
        std::memcpy(&uniforms, flushing->uniformData + offset, sizeof uniforms);
    flushing->boundKind = known ? uniforms.type : -1;
    // A fragment is discarded when its stroke coverage, never negative, is below the threshold.
    flushing->discardsNothing = known && uniforms.strokeThr < 0.0f;
    usePassProgram(*flushing);
}

void stencilOp(GLenum stencilFails, GLenum depthFails, GLenum passes) {
    ::glStencilOp(stencilFails, depthFails, passes);
    if (flushing)
        flushing->stencilZeroed = stencilFails == GL_ZERO && depthFails == GL_ZERO && passes == GL_ZERO;
}

void stencilOpSeparate(GLenum face, GLenum stencilFails, GLenum depthFails, GLenum passes) {
    glStencilOpSeparate(face, stencilFails, depthFails, passes);
    if (flushing)
        flushing->stencilZeroed = false;
}

void drawArrays(GLenum mode, GLint first, GLsizei count) {
    if (flushing && clearsStencilUnder(*flushing) && holdsVertices(*flushing, first, count))
        clearStencilAround(*flushing, first, count);
    else
        ::glDrawArrays(mode, first, count);
}

void enable(GLenum capability) {
    ::glEnable(capability);
    if (flushing && capability == GL_STENCIL_TEST)
        flushing->stencilTested = true;
}

void disable(GLenum capability) {
    ::glDisable(capability);
    if (flushing && capability == GL_STENCIL_TEST)
        flushing->stencilTested = false;
}

void uniform1i(GLint location, GLint value) {
    setInEveryProgram(location, [value](GLint at) { glUniform1i(at, value); });
}

void uniform2fv(GLint location, GLsizei count, const GLfloat* value) {
    setInEveryProgram(location, [count, value](GLint at) { glUniform2fv(at, count, value); });
}

} // namespace paint

NVGcontext* createNanoVg(PaintPrograms programs) {
    NVGcontext* vg = nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
    if (!vg || programs == PaintPrograms::Shared)
        return vg;
    NVGparams* params = nvgInternalParams(vg);
    auto specialisation = specialise(static_cast<GLNVGcontext*>(params->userPtr));
    if (!specialisation)
        return vg;
    {
        const std::scoped_lock lock(specialisationsMutex);
        specialisations.push_back(std::move(specialisation));
    }
    params->renderFlush = flushSpecialised;
    params->renderDelete = deleteSpecialised;
    return vg;
}

} // namespace kit::ui
