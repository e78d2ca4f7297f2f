/*
 * Converts between UTF-8 and zero-terminated UTF-16 held in signed 16-bit units, one code point at
 * a time. Towards UTF-16, decodeUtf8 moves the read position and the caller splits large code
 * points into surrogate pairs while they fit. The way back joins pairs and hands code points to
 * appendUtf8. Malformed input does not stop either direction: a replacement character stands in
 * and reading goes on.
 */
#include "kit/vst3_base/Utf16.h"

namespace kit::vst3 {

namespace {

constexpr char32_t replacement = 0xFFFD;
constexpr char32_t firstSupplementary = 0x10000;
constexpr char32_t highSurrogate = 0xD800;
constexpr char32_t lowSurrogate = 0xDC00;
constexpr char32_t surrogateEnd = 0xE000;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point at text[at], moving at past it; malformed bytes become U+FFFD one at a time.
char32_t decodeUtf8(std::string_view text, std::size_t& at) {
    // The caller guarantees at < text.size(). Stepping past the lead at once means that even a
    // malformed byte moves the caller's loop on.
    const auto lead = static_cast<unsigned char>(text[at++]);
    std::size_t more = 0;
    char32_t point = 0;
    if (lead < 0x80)
        return lead;
    if ((lead & 0xE0) == 0xC0) {
        more = 1;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2;
        point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3;
        point = lead & 0x07;
    } else {
        return replacement;
    }
    // A sequence cut off by the end of the text gives up its lead alone; the bytes after it are
    // decoded afresh.
    if (at + more > text.size())
        return replacement;
    for (std::size_t i = 0; i < more; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        // at still points just past the lead, so the offending byte is not lost: E2 41 gives
        // U+FFFD, then A.
        if (!isContinuation(byte))
            return replacement;
        point = (point << 6) | (byte & 0x3F);
    }
    at += more;
    return point;
}

// Six bits go into each continuation byte, the rest into the lead: 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < firstSupplementary) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

std::int16_t unit(char32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// Without the unsigned step a negative unit would sign-extend: 0xD83D would read as 0xFFFFD83D and
// miss the surrogate range.
char32_t unitAt(std::span<const std::int16_t> text, std::size_t at) {
    return static_cast<std::uint16_t>(text[at]);
}

} // namespace

void copyUtf16(std::string_view text, std::span<std::int16_t> destination) {
    if (destination.empty())
        return;
    // One element stays reserved for the terminator, so written never passes room and the final
    // store is in bounds.
    const std::size_t room = destination.size() - 1;
    std::size_t written = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t point = decodeUtf8(text, at);
        const std::size_t units = point >= firstSupplementary ? 2 : 1;
        // Stops at the first character that does not fit, even if a shorter one follows.
        if (written + units > room)
            break;
        if (units == 2) {
            // U+1F600 has offset 0xF600: the upper bits 0x3D give 0xD83D, the lower ten 0x200 give
            // 0xDE00.
            const char32_t offset = point - firstSupplementary;
            destination[written++] = unit(highSurrogate + (offset >> 10));
            destination[written++] = unit(lowSurrogate + (offset & 0x3FF));
        } else {
            destination[written++] = unit(point);
        }
    }
    destination[written] = 0;
}

std::string utf8Of(std::span<const std::int16_t> text) {
    std::string out;
    for (std::size_t at = 0; at < text.size() && text[at] != 0; ++at) {
        const char32_t first = unitAt(text, at);
        if (first < highSurrogate || first >= surrogateEnd) {
            appendUtf8(out, first);
            continue;
        }
        // The bounds test comes before the next unit is read. A low surrogate in first place is
        // never paired.
        const bool paired = first < lowSurrogate && at + 1 < text.size() && unitAt(text, at + 1) >= lowSurrogate &&
                            unitAt(text, at + 1) < surrogateEnd;
        if (!paired) {
            appendUtf8(out, replacement);
            continue;
        }
        // Consumes the second half here; the loop's own increment then passes the pair.
        const char32_t second = unitAt(text, ++at);
        appendUtf8(out, firstSupplementary + ((first - highSurrogate) << 10) + (second - lowSurrogate));
    }
    return out;
}

} // namespace kit::vst3
