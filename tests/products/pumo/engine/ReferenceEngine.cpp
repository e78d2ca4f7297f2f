/*
 * Computes the expected output of the ducking effect one frame at a time, so that another engine's
 * results can be compared with it. Each block goes down one of two paths. The Send path records
 * input peaks and applies a smoothed mute, while the Duck path turns a detector level into a gain
 * in dB and mixes the ducked signal with the dry one. Smoothed values, envelopes and half-filled
 * peaks and trace points carry over between blocks, so blocks must arrive in order. Call activate
 * first, since it derives the coefficients from the sample rate and then resets.
 */
#include "tests/products/pumo/engine/ReferenceEngine.h"

#include "products/pumo/tables/PumoParams.h"

#include <algorithm>
#include <cmath>

namespace pumotest {

namespace {

// An infinite level would otherwise stay in envelope_ for good, because infinity times a decay
// factor is still infinity.
float finiteOrZero(float level) {
    return std::isfinite(level) ? level : 0.0f;
}

} // namespace

// The bus name is read from the environment here, so the variable must be set before construction.
// reader_ is built on bus_, which must stay declared before it.
ReferenceEngine::ReferenceEngine(Definition definition)
    : definition_(definition), bus_(qop::BusMapping::open(qop::busNameFromEnvironment())), reader_(bus_) {}

// Originally, and currently in a block after one that did not read the
// bus (or a reset), the newest frames / 32 + 2 values count. Otherwise
// currently every value posted since the last block counts; when there are
// more than that (or than the frames), all are folded onto the block's
// frames / 32 values (at least 1) by their distance from the newest,
// keeping the loudest.
std::uint32_t ReferenceEngine::readBus(int letter, std::uint32_t frames) {
    // Taken before the flag is set below, or no block would ever count as resuming.
    const bool resuming = !readBusLastBlock_;
    readBusLastBlock_ = true;
    if (definition_ == Definition::Original || resuming)
        return reader_.read(letter, readBuffer_.data(), frames / 32 + 2);
    const std::uint32_t h = reader_.read(letter, readBuffer_.data(), 256);
    if (h <= std::min(frames / 32 + 2, frames))
        return h;
    // Here lap is smaller than h, so the folded values fit in the 256 entries.
    const std::uint32_t lap = std::max(1u, frames / 32);
    std::array<float, 256> folded{};
    for (std::uint32_t i = 0; i < h; ++i) {
        // The newest value lands in the last slot. With 128 frames and h = 10, lap is 4: i = 9 and
        // i = 5 go to slot 3, and i = 0 goes to slot 2.
        const std::uint32_t slot = lap - 1 - (h - 1 - i) % lap;
        folded[slot] = std::max(folded[slot], readBuffer_[i]);
    }
    std::copy_n(folded.begin(), lap, readBuffer_.begin());
    return lap;
}

void ReferenceEngine::activate(double sampleRate, const kit::ParamStore& params) {
    traceRate_ = sampleRate;
    // At least 1, because feedTrace counts up before it compares and would never match 0. A rate
    // of 44100 gives 44.
    samplesPerPoint_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::lround(sampleRate * 0.001)), 1);
    // Drops only the unfinished points; finished points and recorded posts are kept.
    audioTrace_.pending = gainTrace_.pending = 0;
    sampleRate_ = sampleRate;
    // The float is taken of the complement and subtracted again, which can round differently from
    // a direct exp, so keep this form for bit equality. The time constant is 20 ms, and 2000 ms
    // for the reference.
    envelopeDecay_ = 1.0f - static_cast<float>(1.0 - std::exp(-1000.0 / (sampleRate * 20.0)));
    referenceDecay_ = 1.0f - static_cast<float>(1.0 - std::exp(-1000.0 / (sampleRate * 2000.0)));
    attackCoef_ = static_cast<float>(1.0 - std::exp(-1000.0 / sampleRate));
    envelope_ = 0.0f;
    reference_ = static_cast<float>(std::pow(10.0, -0.6));
    gainDb_ = 0.0f;
    muteCoef_ = static_cast<float>(1.0 - std::exp(-1000.0 / (sampleRate * 20.0)));
    mixCoef_ = dryCoef_ = static_cast<float>(1.0 - std::exp(-1000.0 / (sampleRate * 20.0)));
    leftRing_.fill(0.0f);
    rightRing_.fill(0.0f);
    writeIndex_ = 0;
    reset(params);
}

// Smoothed values jump to their targets, so the first block has no ramp. Coefficients, traces,
// posts and the half-filled peak are left alone.
void ReferenceEngine::reset(const kit::ParamStore& params) {
    readBusLastBlock_ = false;
    envelope_ = 0.0f;
    reference_ = static_cast<float>(std::pow(10.0, -0.6));
    gainDb_ = 0.0f;
    muteGain_ = muteTarget_ = params.get(qop::Mute) > 0.5 ? 0.0f : 1.0f;
    mix_ = mixTarget_ = static_cast<float>(params.get(qop::Mix) / 100.0);
    dryWeight_ = dryTarget_ = params.get(qop::Delta) > 0.5 ? 0.0f : 1.0f;
    leftRing_.fill(0.0f);
    rightRing_.fill(0.0f);
    writeIndex_ = 0;
}

void ReferenceEngine::process(const kit::ParamStore& params, const kit::ProcessBlock& block) {
    if (static_cast<int>(params.get(qop::Mode)) == 1)
        processSend(params, block);
    else
        processDuck(params, block);
}

void ReferenceEngine::processSend(const kit::ParamStore& params, const kit::ProcessBlock& block) {
    readBusLastBlock_ = false;
    // Both calls read the input before the loop writes any output, so the mute does not affect
    // peaks or trace.
    post(static_cast<int>(params.get(qop::SendTo)), block);
    feedTrace(audioTrace_, block.inL, block.inR, block.frames, block.transport);
    muteTarget_ = params.get(qop::Mute) > 0.5 ? 0.0f : 1.0f;
    for (std::uint32_t i = 0; i < block.frames; ++i) {
        muteGain_ = muteGain_ + (muteTarget_ - muteGain_) * muteCoef_;
        // Snapping ends the ramp exactly on the target, so an unmuted signal passes through
        // unchanged.
        if (std::fabs(muteTarget_ - muteGain_) < 0.0001f)
            muteGain_ = muteTarget_;
        block.outL[i] = muteGain_ * block.inL[i];
        block.outR[i] = muteGain_ * block.inR[i];
    }
}

// NaN and infinities count as silence.
void ReferenceEngine::post(int letter, const kit::ProcessBlock& block) {
    if (letter < 0 || letter > 3)
        return;
    // A peak begun for one letter must not be posted to another, so the partial one is discarded.
    if (letter != postLetter_) {
        postLetter_ = letter;
        postPeak_ = 0.0f;
        postCount_ = 0;
    }
    const auto magnitude = [](float sample) { return std::isfinite(sample) ? std::fabs(sample) : 0.0f; };
    for (std::uint32_t i = 0; i < block.frames; ++i) {
        postPeak_ = std::max(postPeak_, std::max(magnitude(block.inL[i]), magnitude(block.inR[i])));
        // The count runs across blocks: a 48-frame block posts one peak and carries 16 frames
        // over, and the next 48 then complete two.
        if (++postCount_ == 32) {
            posts_.push_back({letter, postPeak_});
            postPeak_ = 0.0f;
            postCount_ = 0;
        }
    }
}

void ReferenceEngine::feedTrace(Trace& trace, const float* left, const float* right, std::uint32_t frames,
                                const kit::Transport& transport) const {
    const double beatsPerFrame = transport.playing ? transport.tempo / (traceRate_ * 60.0) : 0.0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float mono = (left[i] + right[i]) * 0.5f;
        if (trace.pending == 0) {
            trace.min = trace.max = mono;
        } else {
            // The new sample goes first because a comparison with NaN is false and returns the
            // first argument, so a NaN is replaced by the next sample.
            trace.min = std::min(mono, trace.min);
            trace.max = std::max(mono, trace.max);
        }
        if (++trace.pending != samplesPerPoint_)
            continue;
        // The beat belongs to the point's first frame. With 48 frames per point, one finished at i
        // = 15 began 32 frames before this block.
        const double beat =
            transport.playing
                ? (static_cast<double>(i + 1) - static_cast<double>(samplesPerPoint_)) * beatsPerFrame + transport.beats
                : -1.0;
        trace.points.push_back({trace.min, trace.max, beat});
        trace.pending = 0;
    }
}

void ReferenceEngine::processDuck(const kit::ParamStore& params, const kit::ProcessBlock& block) {
    depth_ = static_cast<float>(params.get(qop::Depth));
    // A sensitivity of 50 gives 16 dB.
    thresholdOffset_ = 1.0f + 30.0f * static_cast<float>(params.get(qop::Sensitivity) / 100.0);
    // The time constant is a third of Release, so about 95% of the recovery is done after the full
    // time.
    releaseCoef_ = static_cast<float>(1.0 - std::exp(-1000.0 / ((params.get(qop::Release) / 3.0) * sampleRate_)));
    mixTarget_ = static_cast<float>(params.get(qop::Mix) / 100.0);
    dryTarget_ = params.get(qop::Delta) > 0.5 ? 0.0f : 1.0f;

    const int s = static_cast<int>(params.get(qop::Source));
    // Source 0 falls back to the main input when there is no sidechain. Only scL is tested, so scR
    // must come with it.
    const float* left = s == 0 && block.scL ? block.scL : block.inL;
    const float* right = s == 0 && block.scL ? block.scR : block.inR;
    std::uint32_t h = 0;
    if (s >= 2)
        h = readBus(s - 2, block.frames);
    else
        readBusLastBlock_ = false;

    const std::uint32_t n = block.frames;
    const std::uint64_t ringLength = leftRing_.size();
    gains_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Stays 0 when the letter delivered nothing, so the envelope just decays. Otherwise the h
        // values are spread evenly: with h = 4 and 128 frames, each covers 32.
        float m = 0.0f;
        if (s <= 1)
            m = finiteOrZero(std::max(std::fabs(right[i]), std::fabs(left[i])));
        else if (h > 0)
            m = finiteOrZero(readBuffer_[static_cast<std::uint64_t>(h) * i / n]);
        // Currently no level is louder than +6 dBFS (2.0).
        if (definition_ == Definition::Current)
            m = std::min(m, 2.0f);

        envelope_ = std::max(envelopeDecay_ * envelope_, m);
        reference_ = std::max({envelope_, referenceDecay_ * reference_, referenceFloor_});
        const float e = 20.0f * std::log10(std::max(1e-9f, envelope_));
        const float r = 20.0f * std::log10(std::max(1e-9f, reference_));
        // Ducking is full down to thresholdOffset_ dB below the reference and fades out over the
        // next 6 dB. With an offset of 16, a level 19 dB below gives 0.5.
        const float amount = std::clamp((e - (r - thresholdOffset_) + 6.0f) / 6.0f, 0.0f, 1.0f);
        const float target = amount * depth_;
        // Gains are negative, so moving down towards the target is the attack.
        const float coefficient = gainDb_ > target ? attackCoef_ : releaseCoef_;
        gainDb_ = gainDb_ + (target - gainDb_) * coefficient;
        // The snap makes the linear gain exactly 1 at rest.
        if (gainDb_ > -0.0001f)
            gainDb_ = 0.0f;
        const float a = std::exp(gainDb_ * 0.11512925f);

        mix_ = mix_ + (mixTarget_ - mix_) * mixCoef_;
        if (std::fabs(mixTarget_ - mix_) < 0.0001f)
            mix_ = mixTarget_;
        dryWeight_ = dryWeight_ + (dryTarget_ - dryWeight_) * dryCoef_;
        if (std::fabs(dryTarget_ - dryWeight_) < 0.0001f)
            dryWeight_ = dryTarget_;

        writeIndex_ = (writeIndex_ + 1) % ringLength;
        const auto mixed = [&](std::array<float, 1>& ring, float input) {
            // Stored before the dry read, since a delay of 0 reads back this same sample.
            ring[writeIndex_] = input;
            const float wet = input * a;
            // At full mix and dry weight the formula could round away from wet, so it is skipped.
            // With dryWeight_ 0 and mix_ 1 it leaves wet minus dry, the part that ducking removed.
            if (!(mix_ == 1.0f) || !(dryWeight_ == 1.0f)) {
                const float dry = ring[(ringLength + writeIndex_ - dryDelay) % ringLength];
                return (wet - dry) * mix_ + dryWeight_ * dry;
            }
            return wet;
        };
        block.outL[i] = mixed(leftRing_, block.inL[i]);
        block.outR[i] = mixed(rightRing_, block.inR[i]);
        gains_[i] = a;
    }
    // Passing the gains as both sides makes their mono mean the gain itself.
    feedTrace(gainTrace_, gains_.data(), gains_.data(), n, {});
    feedTrace(audioTrace_, block.outL, block.outR, n, block.transport);
}

} // namespace pumotest
