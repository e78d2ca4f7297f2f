#pragma once

#include <array>
#include <cstddef>

namespace kit::ui {

// The three steps a Stage control goes through, from Off upwards.
using StageLevels = std::array<float, 3>;

inline constexpr StageLevels glowLevels{0.0f, 0.5f, 1.0f};
inline constexpr StageLevels trailsLevels{0.0f, 0.2f, 0.7f};

// The step a stored value stands for: the nearest one, the lower on a tie,
// so that a value from an older project or typed into its text still counts
// as exactly one step.
constexpr std::size_t levelIndex(float value, const StageLevels& levels) {
    const auto distance = [value](float level) { return value < level ? level - value : value - level; };
    std::size_t index = 0;
    for (std::size_t i = 1; i < levels.size(); ++i)
        if (distance(levels[i]) < distance(levels[index]))
            index = i;
    return index;
}

// The step after the one the value stands for, Off again after the last.
constexpr float nextLevel(float value, const StageLevels& levels) {
    return levels[(levelIndex(value, levels) + 1) % levels.size()];
}

// How the Stage looks. Held by the plug-in object so that it outlives every
// editor; glow and trails travel with the project, frozen does not.
struct StageSettings {
    float glow = glowLevels[1];
    float trails = trailsLevels[1];
    bool frozen = false;

    std::size_t glowIndex() const { return levelIndex(glow, glowLevels); }
    std::size_t trailsIndex() const { return levelIndex(trails, trailsLevels); }
    void stepGlow() { glow = nextLevel(glow, glowLevels); }
    void stepTrails() { trails = nextLevel(trails, trailsLevels); }
};

} // namespace kit::ui
