#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// One captured setting: the parameters as a state text plus the product's
// text entries, whose immutable values may be shared with other snapshots.
struct Snapshot {
    struct Text {
        std::string name;
        std::shared_ptr<const std::string> value;
    };

    std::string state;
    std::vector<Text> texts;
    std::string preset;

    // Same setting: equal state text and equal texts in order; the preset
    // name does not take part.
    bool sameSetting(const Snapshot& other) const;
    // Same text entries: count, names and value bytes in order.
    bool sameTexts(const Snapshot& other) const;

    // The state text followed by one "text.<name>=<value>" line per text.
    std::string serialise() const;

    // Rebuilds a snapshot from serialise()'s form, sharing the values that
    // base holds under the same name with the same bytes.
    static Snapshot deserialise(std::string_view text, const Snapshot* base);

    // base's value object for name when its bytes equal value, else a new one.
    static std::shared_ptr<const std::string> sharedValue(const Snapshot* base, std::string_view name,
                                                          std::string_view value);
};

} // namespace kit
