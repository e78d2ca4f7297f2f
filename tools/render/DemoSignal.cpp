#include "tools/render/DemoSignal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace render {

namespace {

constexpr double sampleRate = demoSampleRate;
constexpr double twoPi = 2.0 * std::numbers::pi;

// The kick: a sine falling from 150 Hz to 45 Hz as it dies away within a quarter second.
constexpr double kickSeconds = 0.25;
constexpr double kickStartHz = 150.0;
constexpr double kickEndHz = 45.0;
constexpr double kickSweepSeconds = 0.03;
constexpr double kickDecaySeconds = 0.06;
constexpr double kickFadeSeconds = 0.02; // ends at zero, not with a click
constexpr double kickLevel = 0.7;

// The bass: A1, E2 and A2 as saws, the fifth just so that the partials never beat and the
// level holds still; each side a little detuned from the other for width.
constexpr std::array bassNotesHz{55.0, 82.5, 110.0};
constexpr double detuneRatio = 1.003;
constexpr double subLevel = 0.5; // a sine on the root, detuned with it
constexpr double lowPassHz = 500.0;
constexpr double bassPeak = 0.3;
constexpr double bassFadeSeconds = 0.02;

std::vector<float> kickStroke() {
    const auto frames = static_cast<std::size_t>(kickSeconds * sampleRate);
    const auto fadeFrames = static_cast<std::size_t>(kickFadeSeconds * sampleRate);
    std::vector<float> stroke(frames);
    double phase = 0.0;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double time = static_cast<double>(frame) / sampleRate;
        const double frequency = kickEndHz + (kickStartHz - kickEndHz) * std::exp(-time / kickSweepSeconds);
        const double fade = std::min(1.0, static_cast<double>(frames - frame) / static_cast<double>(fadeFrames));
        stroke[frame] = static_cast<float>(kickLevel * std::exp(-time / kickDecaySeconds) * fade * std::sin(phase));
        phase += twoPi * frequency / sampleRate;
    }
    return stroke;
}

StereoSignal kickTrack() {
    const std::vector<float> stroke = kickStroke();
    std::vector<float> track(demoFrames, 0.0f);
    for (std::size_t beat = 0; beat < demoBeats; ++beat) {
        std::copy(stroke.begin(), stroke.end(), track.begin() + static_cast<std::ptrdiff_t>(beat * demoBeatFrames));
    }
    return {track, track};
}

// A saw with its step smoothed over one sample each side, so that it does not alias.
class Saw {
public:
    explicit Saw(double frequency) : increment_(frequency / sampleRate) {}

    double next() {
        const double value = 2.0 * phase_ - 1.0 - stepCorrection();
        phase_ += increment_;
        phase_ -= std::floor(phase_);
        return value;
    }

private:
    double stepCorrection() const {
        if (phase_ < increment_) {
            const double t = phase_ / increment_;
            return t + t - t * t - 1.0;
        }
        if (phase_ > 1.0 - increment_) {
            const double t = (phase_ - 1.0) / increment_;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }

    double phase_ = 0.0;
    double increment_;
};

class LowPass {
public:
    explicit LowPass(double cutoff) : coefficient_(1.0 - std::exp(-twoPi * cutoff / sampleRate)) {}

    double next(double input) {
        state_ += coefficient_ * (input - state_);
        return state_;
    }

private:
    double coefficient_;
    double state_ = 0.0;
};

std::vector<float> bassSide(double detune) {
    std::vector<Saw> saws;
    for (const double note : bassNotesHz) {
        saws.emplace_back(note * detune);
    }
    std::array filters{LowPass(lowPassHz), LowPass(lowPassHz)}; // two poles: gentle, yet no buzz
    std::vector<float> side(demoFrames);
    for (std::size_t frame = 0; frame < demoFrames; ++frame) {
        const double time = static_cast<double>(frame) / sampleRate;
        double sum = subLevel * std::sin(twoPi * bassNotesHz.front() * detune * time);
        for (Saw& saw : saws) {
            sum += saw.next();
        }
        side[frame] = static_cast<float>(filters[1].next(filters[0].next(sum)));
    }
    return side;
}

// Scaled to the peak, faded in and out at the ends of the demo.
void shapeLevel(StereoSignal& signal) {
    const auto peakOf = [](const std::vector<float>& side) {
        return std::abs(
            *std::max_element(side.begin(), side.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
    };
    const double scale = bassPeak / std::max(peakOf(signal.left), peakOf(signal.right));
    constexpr double fadeFrames = bassFadeSeconds * sampleRate;
    for (std::size_t frame = 0; frame < signal.frames(); ++frame) {
        const double edge = static_cast<double>(std::min(frame, signal.frames() - 1 - frame));
        const auto gain = static_cast<float>(scale * std::min(1.0, edge / fadeFrames));
        signal.left[frame] *= gain;
        signal.right[frame] *= gain;
    }
}

StereoSignal bassTrack() {
    StereoSignal bass{bassSide(1.0 / detuneRatio), bassSide(detuneRatio)};
    shapeLevel(bass);
    return bass;
}

} // namespace

DemoTracks makeDemo() {
    return {kickTrack(), bassTrack()};
}

} // namespace render
