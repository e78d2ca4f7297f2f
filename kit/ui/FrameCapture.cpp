/*
 * Reads the bound framebuffer back and passes its bytes to the PNG writer.
 */
#include "kit/ui/FrameCapture.h"

#include "kit/capture/PngFile.h"
#include "kit/ui/GlFunctions.h"

namespace kit::ui {

std::vector<std::uint8_t> readPixels(int width, int height) {
    // Widened before multiplying, so that a large frame does not overflow int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void captureFrame(const std::string& path, int width, int height) {
    // A negative side would become a huge size_t in readPixels.
    if (width <= 0 || height <= 0)
        return;
    capture::writePng(path, width, height, readPixels(width, height));
}

} // namespace kit::ui
