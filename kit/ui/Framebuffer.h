#pragma once

#include <memory>

struct NVGcontext;
struct NVGLUframebuffer;

namespace kit::ui {

// One offscreen framebuffer of the View's pool: a colour texture with a
// stencil buffer that widgets draw into during prepare and then paint back
// as a NanoVG image. Created on first use and remade when the pixel size
// changes. Its GL objects belong to the window's context: release() must
// run while that context is current, before NanoVG's context is deleted
// (the window does so when it loses its context).
class Framebuffer {
public:
    Framebuffer();
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    // Makes sure a framebuffer of this pixel size exists in vg's context;
    // false when none could be made (the widget then draws without it).
    bool ensure(NVGcontext* vg, int width, int height);
    bool valid() const { return framebuffer_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Draw into it: binds it and sets the viewport to its size. Its content
    // is kept between frames until cleared.
    void bind() const;
    // Clears the stencil and the colour of the bound framebuffer, to black
    // at this opacity (transparent by default).
    static void clear(float alpha = 0.0f);
    // Back to drawing into the window.
    static void unbind();
    // Copies all of the window's framebuffer into it, pixel for pixel from the origin, and
    // leaves the window's bound.
    void copyFromWindow() const;

    // The GL name of its colour texture, or 0.
    unsigned texture() const;
    // The NanoVG image of its colour texture, or -1. It is stored flipped:
    // an image pattern of it (the image carries NVG_IMAGE_FLIPY) is upright.
    int image() const;

    // Deletes the GL objects; the entry stays in the pool and is made again on next use.
    void release();

private:
    struct Delete {
        void operator()(NVGLUframebuffer* framebuffer) const noexcept;
    };

    std::unique_ptr<NVGLUframebuffer, Delete> framebuffer_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace kit::ui
