#include "kit/capture/PngFile.h"

#include "kit/capture/FileReplace.h"

#include <vector>

// The writer's functions stay private to this file.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace kit::capture {

namespace {

// The encoder hands the file over in pieces; it is written whole once complete.
void append(void* context, void* data, int size) {
    auto& file = *static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    file.insert(file.end(), bytes, bytes + size);
}

} // namespace

bool writePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba) {
    constexpr int components = 4;
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * components)
        return false;
    stbi_flip_vertically_on_write(1);
    std::vector<std::uint8_t> png;
    return stbi_write_png_to_func(append, &png, width, height, components, rgba.data(), width * components) != 0 &&
           replaceFile(path, png);
}

} // namespace kit::capture
