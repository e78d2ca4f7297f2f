#pragma once

#include <cmath>

namespace qop {

// One-pole coefficient for a time constant: computed in double, used in f32.
inline float onePoleCoefficient(double milliseconds, double sampleRate) {
    return static_cast<float>(1.0 - std::exp(-1000.0 / (milliseconds * sampleRate)));
}

// Moves value a step towards target, landing on it once closer than 0.0001.
inline void smoothTowards(float& value, float target, float coefficient) {
    value = value + (target - value) * coefficient;
    if (std::fabs(target - value) < 0.0001f)
        value = target;
}

} // namespace qop
