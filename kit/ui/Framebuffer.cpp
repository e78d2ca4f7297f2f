/*
 * Manages a NanoVG framebuffer whose size is fixed when it is made, so another size means deleting
 * and remaking it. A frame calls ensure first, then bind, clear and its drawing, then unbind.
 * While none exists, bind and copyFromWindow do nothing, and texture and image return 0 and -1.
 */
#include "kit/ui/Framebuffer.h"

#include "kit/ui/GlFunctions.h"

#include <nanovg.h>
#include <nanovg_gl.h>
#include <nanovg_gl_utils.h>

namespace kit::ui {

Framebuffer::Framebuffer() = default;

Framebuffer::~Framebuffer() = default;

void Framebuffer::Delete::operator()(NVGLUframebuffer* framebuffer) const noexcept {
    nvgluDeleteFramebuffer(framebuffer);
}

bool Framebuffer::ensure(NVGcontext* vg, int width, int height) {
    if (!vg || width <= 0 || height <= 0)
        return false;
    if (framebuffer_ && width_ == width && height_ == height)
        return true;
    // Also zeroes the stored size, so a failed creation below leaves no stale size behind.
    release();
    framebuffer_.reset(nvgluCreateFramebuffer(vg, width, height, 0));
    if (!framebuffer_)
        return false;
    width_ = width;
    height_ = height;
    return true;
}

void Framebuffer::bind() const {
    if (!framebuffer_)
        return;
    nvgluBindFramebuffer(framebuffer_.get());
    glViewport(0, 0, width_, height_);
}

void Framebuffer::clear(float alpha) {
    glClearColor(0.0f, 0.0f, 0.0f, alpha);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void Framebuffer::unbind() {
    nvgluBindFramebuffer(nullptr);
}

void Framebuffer::copyFromWindow() const {
    if (!framebuffer_)
        return;
    // Makes the window the read source; the next line then moves just the draw binding to this
    // framebuffer.
    unbind();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_->fbo);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    unbind();
}

unsigned Framebuffer::texture() const {
    return framebuffer_ ? framebuffer_->texture : 0;
}

int Framebuffer::image() const {
    return framebuffer_ ? framebuffer_->image : -1;
}

void Framebuffer::release() {
    framebuffer_.reset();
    width_ = 0;
    height_ = 0;
}

} // namespace kit::ui
