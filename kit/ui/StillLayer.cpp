/*
 * Keeps a copy of the window's picture in a framebuffer and draws it back as one textured triangle
 * with a small GL program of its own. A frame calls fit first and goes on only if it returns true,
 * since that is what makes the program and the framebuffer the other calls use. keepWindow then
 * fills the framebuffer and copyToWindow repeats it until fit meets a new size or release drops it
 * all.
 */
#include "kit/ui/StillLayer.h"

#include "kit/ui/GlFunctions.h"

namespace kit::ui {

namespace {

// One triangle over the whole target, each pixel taking the texel at its own position.
constexpr const char* copyVertexSource = R"(#version 150 core
void main(void) {
    vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
    gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
)";

// texelFetch reads by whole pixel position without filtering, so the copy is exact only while the
// framebuffer has the window's pixel size.
constexpr const char* copyFragmentSource = R"(#version 150 core
uniform sampler2D picture;
out vec4 colour;
void main(void) {
    colour = texelFetch(picture, ivec2(gl_FragCoord.xy), 0);
}
)";

// Vertex ids 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), a triangle that encloses the whole
// clip square from -1 to 1.
constexpr GLsizei triangleCorners = 3;

} // namespace

bool StillLayer::fit(NVGcontext* vg, int width, int height) {
    if (!copyProgram_ && !makeCopyProgram())
        return false;
    if (framebuffer_.valid() && framebuffer_.width() == width && framebuffer_.height() == height)
        return true;
    // Dropped before the attempt, so that a failed resize does not leave an old picture on offer.
    holdsPicture_ = false;
    return framebuffer_.ensure(vg, width, height);
}

bool StillLayer::makeCopyProgram() {
    const GLuint vertex = gl::compiledShader(GL_VERTEX_SHADER, copyVertexSource);
    const GLuint fragment = gl::compiledShader(GL_FRAGMENT_SHADER, copyFragmentSource);
    GLint linked = GL_FALSE;
    if (vertex && fragment) {
        copyProgram_ = glCreateProgram();
        glAttachShader(copyProgram_, vertex);
        glAttachShader(copyProgram_, fragment);
        glLinkProgram(copyProgram_);
        glGetProgramiv(copyProgram_, GL_LINK_STATUS, &linked);
    }
    // A linked program works without its shader objects, and GL ignores the name 0 that a failed
    // compile leaves.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (linked != GL_TRUE) {
        glDeleteProgram(copyProgram_);
        copyProgram_ = 0;
        return false;
    }
    // glUniform1i acts on the program in use, hence the brief binding; 0 is the texture unit
    // copyToWindow binds to.
    glUseProgram(copyProgram_);
    glUniform1i(glGetUniformLocation(copyProgram_, "picture"), 0);
    glUseProgram(0);
    glGenVertexArrays(1, &emptyVertices_);
    return true;
}

void StillLayer::keepWindow() {
    framebuffer_.copyFromWindow();
    holdsPicture_ = true;
}

// Blending is off so that the picture replaces the window's pixels instead of mixing with them.
void StillLayer::copyToWindow() const {
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(copyProgram_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, framebuffer_.texture());
    glBindVertexArray(emptyVertices_);
    glDrawArrays(GL_TRIANGLES, 0, triangleCorners);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

void StillLayer::release() {
    framebuffer_.release();
    if (copyProgram_) {
        glDeleteProgram(copyProgram_);
        glDeleteVertexArrays(1, &emptyVertices_);
    }
    // With the names back at 0, a second release does nothing and the next fit builds the program
    // anew.
    copyProgram_ = 0;
    emptyVertices_ = 0;
    holdsPicture_ = false;
}

} // namespace kit::ui
