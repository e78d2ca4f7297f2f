#pragma once

#include "kit/ui/Framebuffer.h"

struct NVGcontext;

namespace kit::ui {

// The still layer of the editor's frames (see Widget::isLive): the picture of everything that
// holds still, kept in an offscreen framebuffer of the window's pixel size and copied into the
// window at each frame, under the moving layer. It is drawn in the window and taken from there,
// because a software rasteriser may draw an anti-aliased edge into an offscreen framebuffer a
// shade differently. Its GL objects belong to the window's context, as the View's framebuffers do.
class StillLayer {
public:
    StillLayer() = default;
    ~StillLayer() = default;
    StillLayer(const StillLayer&) = delete;
    StillLayer& operator=(const StillLayer&) = delete;

    // Makes sure a framebuffer of this pixel size and the program that copies it exist; false
    // when they cannot be made (the frame is then drawn whole). One made anew holds no picture.
    bool fit(NVGcontext* vg, int width, int height);
    bool holdsPicture() const { return holdsPicture_; }
    // Takes the window's picture, which shows the still layer alone.
    void keepWindow();
    // Into the window, with the window's viewport set, within the scissor rectangle where the
    // window sets one. Drawn rather than blitted: a blit makes a software rasteriser finish the
    // frame so far and start another for the rest.
    void copyToWindow() const;
    void release();

private:
    bool makeCopyProgram();

    Framebuffer framebuffer_;
    unsigned copyProgram_ = 0;
    unsigned emptyVertices_ = 0; // the vertex array a draw needs; the triangle's corners come from the vertex ids
    bool holdsPicture_ = false;
};

} // namespace kit::ui
