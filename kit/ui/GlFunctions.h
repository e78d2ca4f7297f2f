/*
 * Turns one list of GL entry points into function pointers that the editor calls by their ordinary
 * GL names. The list is expanded here for the declarations, and in GlFunctions.cpp for the
 * definitions and the run-time lookup, so the three cannot drift apart. The defines at the end are
 * written by hand and send each plain name to its pointer in kit::ui::gl. loadFunctions has to
 * succeed, with the context current, before a listed name is called; compiledShader depends on
 * that too.
 */
#pragma once

// OpenGL for the editor. The 1.1 functions are linked from the system's GL
// library; everything newer that NanoVG's GL3 back end, its per-paint
// programs and the offscreen framebuffers call is resolved at run time
// through Pugl, because Windows' opengl32 exports only 1.1. A file that
// includes this header calls the GL names below through the resolved pointers.
#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glext.h>

// clang-format off
#define KIT_GL_FUNCTIONS(X) \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture) \
    X(PFNGLATTACHSHADERPROC, glAttachShader) \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation) \
    X(PFNGLBINDBUFFERPROC, glBindBuffer) \
    X(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange) \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer) \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer) \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray) \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate) \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer) \
    X(PFNGLBUFFERDATAPROC, glBufferData) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus) \
    X(PFNGLCOMPILESHADERPROC, glCompileShader) \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram) \
    X(PFNGLCREATESHADERPROC, glCreateShader) \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers) \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers) \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram) \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers) \
    X(PFNGLDELETESHADERPROC, glDeleteShader) \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer) \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D) \
    X(PFNGLGENBUFFERSPROC, glGenBuffers) \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers) \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers) \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays) \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap) \
    X(PFNGLGETACTIVEATTRIBPROC, glGetActiveAttrib) \
    X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform) \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation) \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog) \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv) \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog) \
    X(PFNGLGETSHADERSOURCEPROC, glGetShaderSource) \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv) \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex) \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation) \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram) \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage) \
    X(PFNGLSHADERSOURCEPROC, glShaderSource) \
    X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate) \
    X(PFNGLUNIFORM1IPROC, glUniform1i) \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv) \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv) \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding) \
    X(PFNGLUSEPROGRAMPROC, glUseProgram) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)

// clang-format on

namespace kit::ui::gl {

// The declarations come before the defines at the end of the header, so name is still a plain
// identifier here and lands in this namespace. With the defines already active it would expand to
// a qualified name, which cannot be declared this way inside the namespace.
#define KIT_GL_DECLARE(type, name) extern type name;
// The first entry expands to: extern PFNGLACTIVETEXTUREPROC glActiveTexture; and so on down the
// list.
KIT_GL_FUNCTIONS(KIT_GL_DECLARE)
#undef KIT_GL_DECLARE

// Resolves every entry point for the current context; false when one is
// missing (the editor then draws nothing but its clear colour).
bool loadFunctions();

// A compiled shader of this kind, or 0 when the source does not compile.
GLuint compiledShader(GLenum kind, const char* source);

} // namespace kit::ui::gl

#define glActiveTexture kit::ui::gl::glActiveTexture
#define glAttachShader kit::ui::gl::glAttachShader
#define glBindAttribLocation kit::ui::gl::glBindAttribLocation
#define glBindBuffer kit::ui::gl::glBindBuffer
#define glBindBufferRange kit::ui::gl::glBindBufferRange
// Framebuffer::copyFromWindow calls this pointer and glBlitFramebuffer's directly, without a null
// check.
#define glBindFramebuffer kit::ui::gl::glBindFramebuffer
#define glBindRenderbuffer kit::ui::gl::glBindRenderbuffer
#define glBindVertexArray kit::ui::gl::glBindVertexArray
#define glBlendFuncSeparate kit::ui::gl::glBlendFuncSeparate
#define glBlitFramebuffer kit::ui::gl::glBlitFramebuffer
#define glBufferData kit::ui::gl::glBufferData
#define glCheckFramebufferStatus kit::ui::gl::glCheckFramebufferStatus
#define glCompileShader kit::ui::gl::glCompileShader
#define glCreateProgram kit::ui::gl::glCreateProgram
// compiledShader calls this one along with glShaderSource, glCompileShader, glGetShaderiv and
// glDeleteShader, so it needs all five resolved.
#define glCreateShader kit::ui::gl::glCreateShader
#define glDeleteBuffers kit::ui::gl::glDeleteBuffers
#define glDeleteFramebuffers kit::ui::gl::glDeleteFramebuffers
#define glDeleteProgram kit::ui::gl::glDeleteProgram
#define glDeleteRenderbuffers kit::ui::gl::glDeleteRenderbuffers
#define glDeleteShader kit::ui::gl::glDeleteShader
#define glDeleteVertexArrays kit::ui::gl::glDeleteVertexArrays
#define glDisableVertexAttribArray kit::ui::gl::glDisableVertexAttribArray
#define glEnableVertexAttribArray kit::ui::gl::glEnableVertexAttribArray
#define glFramebufferRenderbuffer kit::ui::gl::glFramebufferRenderbuffer
#define glFramebufferTexture2D kit::ui::gl::glFramebufferTexture2D
#define glGenBuffers kit::ui::gl::glGenBuffers
#define glGenFramebuffers kit::ui::gl::glGenFramebuffers
#define glGenRenderbuffers kit::ui::gl::glGenRenderbuffers
#define glGenVertexArrays kit::ui::gl::glGenVertexArrays
#define glGenerateMipmap kit::ui::gl::glGenerateMipmap
#define glGetActiveAttrib kit::ui::gl::glGetActiveAttrib
#define glGetActiveUniform kit::ui::gl::glGetActiveUniform
#define glGetAttribLocation kit::ui::gl::glGetAttribLocation
#define glGetProgramInfoLog kit::ui::gl::glGetProgramInfoLog
#define glGetProgramiv kit::ui::gl::glGetProgramiv
#define glGetShaderInfoLog kit::ui::gl::glGetShaderInfoLog
#define glGetShaderSource kit::ui::gl::glGetShaderSource
#define glGetShaderiv kit::ui::gl::glGetShaderiv
#define glGetUniformBlockIndex kit::ui::gl::glGetUniformBlockIndex
#define glGetUniformLocation kit::ui::gl::glGetUniformLocation
#define glLinkProgram kit::ui::gl::glLinkProgram
#define glRenderbufferStorage kit::ui::gl::glRenderbufferStorage
#define glShaderSource kit::ui::gl::glShaderSource
#define glStencilOpSeparate kit::ui::gl::glStencilOpSeparate
#define glUniform1i kit::ui::gl::glUniform1i
#define glUniform2fv kit::ui::gl::glUniform2fv
#define glUniform4fv kit::ui::gl::glUniform4fv
#define glUniformBlockBinding kit::ui::gl::glUniformBlockBinding
#define glUseProgram kit::ui::gl::glUseProgram
// An entry added to the list needs a define here too. Without one, GlFunctions.cpp would define a
// global variable of the plain name, and the pointer declared in kit::ui::gl would have no
// definition to link to.
#define glVertexAttribPointer kit::ui::gl::glVertexAttribPointer
