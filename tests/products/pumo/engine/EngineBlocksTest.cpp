// The engine's building blocks on their own.
#include "kit/check/Precondition.h"
#include "kit/core/NumberText.h"
#include "products/pumo/dsp/DryWetMixer.h"
#include "products/pumo/dsp/DuckGain.h"
#include "products/pumo/dsp/OnePole.h"
#include "products/pumo/engine/SenderStatus.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Nine significant digits tell any two floats apart, so comparing this text is as strict as
// comparing the values; trailing zeros are dropped, as in 0.00041657986.
std::string nineDigits(float value) {
    return kit::formatGeneral(value, 9);
}

// Its buffer holds one run: a build that checks preconditions stops on a longer one.
TEST(DuckGainDeathTest, TakesAtMostOneRunOfFrames) {
    if (!kit::checkPreconditions)
        GTEST_SKIP() << "this build compiles the checks out";
    qop::DuckGain gain;
    gain.prepare(48000.0);
    // One frame longer than a run, so the overlong call below still stays inside both arrays and
    // only the precondition can stop it.
    std::array<float, qop::DuckGain::maxRunFrames + 1> levels{}, gains{};
    gain.run(levels.data(), gains.data(), qop::DuckGain::maxRunFrames);
    EXPECT_EQ(gains[0], 1.0f);
    EXPECT_DEATH(gain.run(levels.data(), gains.data(), qop::DuckGain::maxRunFrames + 1), "");
}

TEST(DuckGain, CoefficientsAt48kHz) {
    qop::DuckGain gain;
    gain.prepare(48000.0);
    gain.setParameters(-12, 50, 150);
    // Each decay is exp(-1 / (time constant * rate)): 20 ms gives exp(-1/960) here, and the
    // reference's 2 s give exp(-1/96000).
    EXPECT_EQ(nineDigits(gain.envelopeDecay()), "0.998958886");
    EXPECT_EQ(nineDigits(gain.referenceDecay()), "0.999989569");
    EXPECT_EQ(nineDigits(gain.attackCoef()), "0.0206178185");
    // One minus exp(-1/2400): the time constant is 50 ms, a third of the 150 ms release set above.
    EXPECT_EQ(nineDigits(gain.releaseCoef()), "0.00041657986");
    EXPECT_EQ(nineDigits(gain.reference()), "0.251188636");
    EXPECT_EQ(nineDigits(qop::onePoleCoefficient(20.0, 48000.0)), "0.00104112434");
}

// Gain after holding one level long enough to settle, from a reference at
// the floor (a long silence before).
float settledGain(double sensitivity, float levelDb) {
    qop::DuckGain gain;
    gain.prepare(48000.0);
    gain.setParameters(-12, sensitivity, 150);
    // The reference falls by about 4.3 dB a second, so ten seconds take it from -12 dB to the -40
    // dB floor with time to spare.
    for (int i = 0; i < 48000 * 10; ++i)
        gain.next(0.0f);
    const float level = std::pow(10.0f, levelDb / 20.0f);
    float db = 0;
    for (int i = 0; i < 480; ++i)
        db = gain.next(level);
    return db;
}

// At 50 % the full duck starts 16 dB below the reference, at -56 dBFS, and fades out over the 6 dB
// under that: -59 is halfway, so -6 of the -12 dB.
TEST(DuckGain, ThresholdFollowsTheSensitivity) {
    struct Case {
        double sensitivity;
        float levelDb;
        float low, high; // expected gain range in dB
    };
    // After a long silence the reference rests at -40 dBFS.
    for (const Case& c : {Case{50, -50, -12.1f, -11.9f}, Case{50, -56, -12.1f, -11.9f}, Case{50, -59, -6.5f, -5.5f},
                          Case{50, -63, -0.0f, 0.0f}, Case{0, -43, -8.1f, -7.9f}, Case{0, -48, 0.0f, 0.0f},
                          Case{100, -70, -12.1f, -11.9f}}) {
        const float db = settledGain(c.sensitivity, c.levelDb);
        EXPECT_GE(db, c.low) << c.sensitivity << " % at " << c.levelDb << " dB";
        EXPECT_LE(db, c.high) << c.sensitivity << " % at " << c.levelDb << " dB";
    }
}

TEST(DuckGain, ClickDucksFastAndReturnsExactlyToZero) {
    qop::DuckGain gain;
    gain.prepare(48000.0);
    gain.setParameters(-12, 50, 150);
    gain.next(1.0f);
    float db = 0;
    for (int i = 0; i < 240; ++i) // 5 ms: five attack time constants
        db = gain.next(0.0f);
    // The envelope loses only about 2.2 dB in 5 ms, so the single frame still counts as a hit and
    // the gain gets within 1 % of -12 dB.
    EXPECT_LT(db, -11.0f);
    int frames = 0;
    // Ends only on an exact zero; a plain exponential would take seconds to underflow and miss the
    // upper bound below.
    while (gain.next(0.0f) != 0.0f)
        ++frames;
    EXPECT_GT(frames, 48 * 100); // release time constant 50 ms
    EXPECT_LT(frames, 48 * 1000);
    EXPECT_EQ(gain.gainDb(), 0.0f);
}

TEST(DuckGain, ZeroDepthNeverTouchesTheGain) {
    qop::DuckGain gain;
    gain.prepare(44100.0);
    gain.setParameters(0, 100, 10);
    for (const float level : {1.0f, 0.5f, 0.0f, 0.9f})
        EXPECT_EQ(gain.next(level), 0.0f);
}

TEST(DryWetMixer, FullMixPassesWetBitExactly) {
    qop::DryWetMixer mixer;
    mixer.prepare(48000.0, 0);
    mixer.reset(1.0f, 1.0f);
    mixer.step();
    EXPECT_EQ(mixer.mixLeft(0.3f, 0.1f), 0.1f);
    // Computing dry + (wet - dry) would round away digits of so small a wet sample beside -0.7.
    EXPECT_EQ(mixer.mixRight(-0.7f, 1e-7f), 1e-7f);
}

TEST(DryWetMixer, SettlesOnDryAndOnDelta) {
    qop::DryWetMixer mixer;
    mixer.prepare(48000.0, 0);
    mixer.reset(1.0f, 1.0f);
    mixer.setTargets(0.0f, 1.0f);
    // The equality below is exact, so within this second the ramp has to land on its target, not
    // just come near it.
    for (int i = 0; i < 48000; ++i)
        mixer.step();
    EXPECT_EQ(mixer.mixLeft(0.3f, 0.1f), 0.3f);

    // With the second value at 0 the output is wet minus dry.
    mixer.reset(1.0f, 0.0f);
    mixer.step();
    EXPECT_EQ(mixer.mixLeft(0.3f, 0.1f), 0.1f - 0.3f);
}

} // namespace
