/*
 * Compares one setting with another, writes it as text and reads it back, sharing equal text
 * values between settings through sharedValue. The text is the state followed by one prefixed line
 * per entry, so names must hold no '=' or line feed, and values no line feed. The preset name is
 * part of neither the comparison nor the text.
 */
#include "kit/state/Snapshot.h"

#include "kit/state/StateText.h"

#include <algorithm>

namespace kit {

bool Snapshot::sameSetting(const Snapshot& other) const {
    return state == other.state && sameTexts(other);
}

bool Snapshot::sameTexts(const Snapshot& other) const {
    // Order counts: the same entries in another order are not equal.
    return std::equal(texts.begin(), texts.end(), other.texts.begin(), other.texts.end(),
                      [](const Text& a, const Text& b) { return a.name == b.name && *a.value == *b.value; });
}

std::string Snapshot::serialise() const {
    std::string text = state;
    for (const Text& entry : texts) {
        text.append(textEntryPrefix).append(entry.name).append("=").append(*entry.value).append("\n");
    }
    return text;
}

std::shared_ptr<const std::string> Snapshot::sharedValue(const Snapshot* base, std::string_view name,
                                                         std::string_view value) {
    if (base) {
        const auto same = std::find_if(base->texts.begin(), base->texts.end(),
                                       [&](const Text& entry) { return entry.name == name && *entry.value == value; });
        if (same != base->texts.end())
            return same->value;
    }
    return std::make_shared<const std::string>(value);
}

Snapshot Snapshot::deserialise(std::string_view text, const Snapshot* base) {
    Snapshot snapshot;
    std::size_t start = 0;
    while (start <= text.size()) {
        // A last line without a line feed runs to the end of the text; start then passes the size
        // and the loop ends.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        // The first '=' splits the line, so a value may contain more of them.
        const std::size_t equals = line.find('=');
        if (line.starts_with(textEntryPrefix) && equals != std::string_view::npos) {
            std::string name(line.substr(textEntryPrefix.size(), equals - textEntryPrefix.size()));
            auto value = sharedValue(base, name, line.substr(equals + 1));
            // For "x\n" the second pass finds an empty line at the end and adds nothing; for "x"
            // the missing line feed is added.
            snapshot.texts.push_back({std::move(name), std::move(value)});
        } else if (end < text.size() || !line.empty()) {
            // Empty lines count, but not the nothing after the final line feed.
            snapshot.state.append(line).append("\n");
        }
        start = end + 1;
    }
    return snapshot;
}

} // namespace kit
