// The seven typefaces embedded in the module (see cmake/Fonts.cmake) and
// their registration with a NanoVG context.
#include "kit/ui/Draw.h"

#include <array>
#include <span>

#define KIT_FONT(role)                                                                                                 \
    extern const unsigned char kit_font_##role[];                                                                      \
    extern const unsigned char kit_font_##role##_end[];

extern "C" {
KIT_FONT(fallback_regular)
KIT_FONT(fallback_medium)
KIT_FONT(text)
KIT_FONT(text_medium)
KIT_FONT(text_bold)
KIT_FONT(mono)
KIT_FONT(mono_medium)
}

#undef KIT_FONT

namespace kit::ui {

namespace {

struct Face {
    const char* role;
    std::span<const unsigned char> data;
    const char* fallback; // null for the fallback faces themselves
};

std::span<const unsigned char> bytes(const unsigned char* begin, const unsigned char* end) {
    return {begin, end};
}

// Fallbacks first: a role face can only fall back on a face already loaded.
const std::array<Face, 7>& faces() {
    static const std::array<Face, 7> table{{
        {font::fallbackRegular, bytes(kit_font_fallback_regular, kit_font_fallback_regular_end), nullptr},
        {font::fallbackMedium, bytes(kit_font_fallback_medium, kit_font_fallback_medium_end), nullptr},
        {font::text, bytes(kit_font_text, kit_font_text_end), font::fallbackRegular},
        {font::textMedium, bytes(kit_font_text_medium, kit_font_text_medium_end), font::fallbackMedium},
        {font::textBold, bytes(kit_font_text_bold, kit_font_text_bold_end), font::fallbackMedium},
        {font::mono, bytes(kit_font_mono, kit_font_mono_end), font::fallbackRegular},
        {font::monoMedium, bytes(kit_font_mono_medium, kit_font_mono_medium_end), font::fallbackMedium},
    }};
    return table;
}

} // namespace

bool loadFonts(NVGcontext* vg) {
    bool complete = true;
    for (const Face& face : faces()) {
        // NanoVG reads the bytes in place and, with freeData 0, never frees
        // them; it takes a non-const pointer but does not write through it.
        const int id = nvgCreateFontMem(vg, face.role, const_cast<unsigned char*>(face.data.data()),
                                        static_cast<int>(face.data.size()), 0);
        if (id < 0) {
            complete = false;
            continue;
        }
        if (face.fallback)
            complete = nvgAddFallbackFontId(vg, id, nvgFindFont(vg, face.fallback)) != 0 && complete;
    }
    return complete;
}

} // namespace kit::ui
