#include "kit/capture/PngFile.h"

// The writer's functions stay private to this file.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace kit::capture {

bool writePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba) {
    constexpr int components = 4;
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * components)
        return false;
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(path.c_str(), width, height, components, rgba.data(), width * components) != 0;
}

} // namespace kit::capture
