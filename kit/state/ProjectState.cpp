// The project state the host saves: parameters, editor values and the
// preset and A/B entries, as one state text.
#include "kit/core/Plugin.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kit {

namespace {

constexpr std::string_view zoomKey = "ui.zoom";
constexpr std::string_view glowKey = "ui.glow";
constexpr std::string_view trailsKey = "ui.trails";
constexpr std::string_view abKey = "kit.ab";
constexpr std::string_view presetKey = "kit.preset";
constexpr std::string_view otherKey = "kit.other";

constexpr float defaultGlow = 0.5f;
constexpr float defaultTrails = 0.2f;
// Levels must ascend: snapToLevel takes the first and last as its limits and relies on the order
// for ties.
constexpr std::array<float, 3> glowLevels{0.0f, 0.5f, 1.0f};
constexpr std::array<float, 3> trailsLevels{0.0f, 0.2f, 0.7f};

// The nearest level, the lower one on a tie; none for a value that is no number.
std::optional<float> snapToLevel(double value, const std::array<float, 3>& levels) {
    if (std::isnan(value))
        return std::nullopt;
    // Clamping before the cast brings infinities and huge values to an end level.
    const float v = static_cast<float>(std::clamp(value, double{levels.front()}, double{levels.back()}));
    float best = levels.front();
    // The strict comparison keeps the earlier, lower level on a tie: 0.25 is as far from 0.0 as
    // from 0.5 and gives 0.0.
    for (const float level : levels)
        if (std::fabs(v - level) < std::fabs(v - best))
            best = level;
    return best;
}

} // namespace

std::string Plugin::saveState() const {
    NumberEntries numbers{{std::string(zoomKey), zoom_}};
    // Written as a pair: glow 1.0 with trails at its default still writes both.
    if (glow_ != defaultGlow || trails_ != defaultTrails) {
        numbers.push_back({std::string(glowKey), glow_});
        numbers.push_back({std::string(trailsKey), trails_});
    }
    saveExtraNumbers(numbers);
    TextEntries texts;
    saveExtraTexts(texts);
    if (!presetName_.empty())
        texts.push_back({std::string(presetKey), presetName_});
    // The other setting is itself a state text of several lines, so it is escaped to fit into one
    // entry; loadState unescapes it. The active side is saved only along with it.
    if (otherSetting_) {
        numbers.push_back({std::string(abKey), abSide_ ? 1.0 : 0.0});
        texts.push_back({std::string(otherKey), escapeText(otherSetting_->serialise())});
    }
    return writeStateText(params_, numbers, texts);
}

bool Plugin::loadState(std::string_view text) {
    NumberEntries numbers;
    TextEntries texts;
    // On text that cannot be read, the undo history, the A/B setting and the editor values stay as
    // they are.
    if (!readStateText(text, params_, numbers, &texts))
        return false;

    loadExtraTexts(texts);
    for (const TextEntry& entry : texts)
        if (entry.name == presetKey)
            presetName_ = entry.value;
    for (const NumberEntry& entry : numbers) {
        if (entry.key == zoomKey)
            setZoom(entry.value);
        else if (entry.key == glowKey)
            glow_ = snapToLevel(entry.value, glowLevels).value_or(glow_);
        else if (entry.key == trailsKey)
            trails_ = snapToLevel(entry.value, trailsLevels).value_or(trails_);
    }
    rescan(CLAP_PARAM_RESCAN_VALUES);
    loadExtraNumbers(numbers);

    // The undo steps and any change still open belong to the setting just replaced. The A/B side
    // and setting are reset as well, so a text without those entries leaves none behind.
    history_.clear();
    beforeChange_.reset();
    changeDepth_ = 0;
    abSide_ = false;
    otherSetting_.reset();
    for (const NumberEntry& entry : numbers)
        if (entry.key == abKey)
            abSide_ = entry.value != 0.0;
    for (const TextEntry& entry : texts) {
        if (entry.name != otherKey)
            continue;
        // Taken after the parameters and extra texts are loaded, so that a text equal on both
        // sides shares one string in memory.
        const Snapshot playing = captureSnapshot(nullptr);
        otherSetting_ = Snapshot::deserialise(unescapeText(entry.value), &playing);
    }
    return true;
}

Snapshot Plugin::captureSnapshot(const Snapshot* base) const {
    // Without a base, the newest undo step serves: texts unchanged since then share its memory,
    // and History::cost counts them once.
    if (!base)
        base = history_.newest();
    TextEntries texts;
    saveExtraTexts(texts);
    Snapshot snapshot;
    // Parameters only: zoom, glow and trails are left out, so undo does not move them.
    snapshot.state = writeStateText(params_, {}, {});
    for (TextEntry& entry : texts) {
        // The name must be read here, before the next line moves it away.
        auto value = Snapshot::sharedValue(base, entry.name, entry.value);
        snapshot.texts.push_back({std::move(entry.name), std::move(value)});
    }
    snapshot.preset = presetName_;
    return snapshot;
}

} // namespace kit
