// The audio side of the host session test:
//   session-audio clips DIR             writes the demo's first bars, kick.wav and bass.wav, into
//                                       DIR and prints their length in frames
//   session-audio ducking BASS RECORDED checks that the recording is the bass, ducked after
//                                       each kick and back soon after; prints what it found
//   session-audio same FIRST SECOND   checks that two recordings hold the same samples
//   session-audio onsets BASS KICK KICK_START RECORDED MAX_MS
//                                       checks that each dip starts within MAX_MS of its kick
//                                       (the kick clip placed at KICK_START), the recording
//                                       lined up with the bass; prints each onset
//   session-audio aligned BASS KICK KICK_START RECORDED MAX_MS
//                                       checks that each kick sounds in the mix within MAX_MS
//                                       of where its clip puts it against the bass (the host's
//                                       delay compensation at work); prints each offset
// Exits with 0 when the check holds, 1 when it does not, 2 on a usage or file error.
#include "tools/render/DemoSignal.h"
#include "tools/render/ReductionMeasure.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Clips up to four seconds long are read into memory whole: a busy machine cannot make the
// host's disk streaming fall behind and skip.
constexpr std::size_t clipFrames = 8 * render::demoBeatFrames;
// The kick plays from one beat in, so that the bass begins undisturbed.
constexpr std::size_t firstKickFrame = render::demoBeatFrames;

// The host may start playing, go back to the start and play again (Qtractor does when another
// client starts the transport while Qtractor is busy), so the recording is lined up with the
// bass where the bass plays before the first kick: one stretch, found where the recording
// matches it sample for sample. The bass's sides are each exactly periodic, but with periods
// that differ, so only the true place matches both sides. The stretch ends a fifth of a second
// before the kick: a kick heard early in a mix that the host does not compensate (by a
// latency of up to 8,223 frames) leaves it alone.
constexpr std::size_t stretchFrames = render::demoSampleRate / 5;
constexpr std::size_t stretchFirst = firstKickFrame - 2 * stretchFrames;
constexpr std::size_t stretchStride = 4; // every fourth frame is plenty to tell places apart
constexpr double mostStretchMismatch = 0.01;
constexpr double silentSample = 1e-4;

// What the session's Duck instance does to the bass at its default depth and release.
constexpr double expectedDepthDecibels = -12.0;
constexpr double depthToleranceDecibels = 1.0;
constexpr double recoveredDecibels = -1.0;
constexpr double longestRecoverySeconds = 0.3; // 150 ms release: back some 260 ms after the kick
constexpr int fewestHits = 4;
// Below this the recording has gone quiet: the transport stopped.
constexpr double stoppedDecibels = -60.0;

struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

void writeClip(const std::filesystem::path& path, const render::StereoSignal& clip) {
    SF_INFO info{};
    info.samplerate = render::demoSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const Sndfile file(sf_open(path.c_str(), SFM_WRITE, &info));
    std::vector<float> interleaved;
    for (std::size_t frame = 0; frame < clip.frames(); ++frame) {
        interleaved.push_back(clip.left[frame]);
        interleaved.push_back(clip.right[frame]);
    }
    const auto frames = static_cast<sf_count_t>(clip.frames());
    if (!file || sf_writef_float(file.get(), interleaved.data(), frames) != frames) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// A mono file's one channel on both sides.
render::StereoSignal readStereo(const std::filesystem::path& path) {
    SF_INFO info{};
    const Sndfile file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file || info.channels < 1 || info.frames < 0) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    const auto frames = static_cast<std::size_t>(sf_readf_float(file.get(), interleaved.data(), info.frames));
    const auto channels = static_cast<std::size_t>(info.channels);
    render::StereoSignal signal = render::StereoSignal::silence(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        signal.left[frame] = interleaved[frame * channels];
        signal.right[frame] = interleaved[frame * channels + channels - 1];
    }
    return signal;
}

// The track's opening, placed from this frame of the clip on.
render::StereoSignal clipOf(const render::StereoSignal& track, std::size_t firstFrame) {
    render::StereoSignal clip = render::StereoSignal::silence(clipFrames);
    const auto count = static_cast<std::ptrdiff_t>(clipFrames - firstFrame);
    std::copy_n(track.left.begin(), count, clip.left.begin() + static_cast<std::ptrdiff_t>(firstFrame));
    std::copy_n(track.right.begin(), count, clip.right.begin() + static_cast<std::ptrdiff_t>(firstFrame));
    return clip;
}

// How far the recording from this frame on is from the bass's stretch, relative to its size.
double stretchMismatch(const render::StereoSignal& bass, const render::StereoSignal& recorded, std::size_t first) {
    double difference = 0.0;
    double size = 0.0;
    for (std::size_t frame = 0; frame < stretchFrames; frame += stretchStride) {
        const std::size_t from = stretchFirst + frame;
        difference += std::abs(recorded.left[first + frame] - bass.left[from]) +
                      std::abs(recorded.right[first + frame] - bass.right[from]);
        size += std::abs(bass.left[from]) + std::abs(bass.right[from]);
    }
    return difference / size;
}

// Where the bass's first frame lies in the recording, if the recording holds it (else it says so).
std::optional<std::size_t> bassOffset(const render::StereoSignal& bass, const render::StereoSignal& recorded) {
    const auto sounding = std::find_if(recorded.left.begin(), recorded.left.end(),
                                       [](float sample) { return std::abs(sample) > silentSample; });
    std::optional<std::size_t> best;
    double bestMismatch = mostStretchMismatch;
    for (auto first = static_cast<std::size_t>(sounding - recorded.left.begin());
         first + stretchFrames <= recorded.frames(); ++first) {
        const double mismatch = stretchMismatch(bass, recorded, first);
        if (mismatch < bestMismatch) {
            bestMismatch = mismatch;
            best = first;
        }
    }
    if (!best || *best < stretchFirst) {
        std::printf("the recording does not hold the bass\n");
        return std::nullopt;
    }
    return *best - stretchFirst;
}

double squares(const render::StereoSignal& signal, std::size_t first, std::size_t count) {
    double sum = 0.0;
    for (std::size_t frame = first; frame < first + count; ++frame) {
        sum += signal.left[frame] * signal.left[frame] + signal.right[frame] * signal.right[frame];
    }
    return sum;
}

// Window by window from the stretch on, the recording's level against the bass's, in dB, until
// the recording goes quiet or either ends.
std::vector<double> levelsAgainstBass(const render::StereoSignal& bass, const render::StereoSignal& recorded,
                                      std::size_t offset) {
    const auto window = static_cast<std::size_t>(render::reductionWindowSeconds * render::demoSampleRate);
    std::vector<double> levels;
    for (std::size_t first = stretchFirst;
         first + window <= bass.frames() && offset + first + window <= recorded.frames(); first += window) {
        const double in = squares(bass, first, window);
        const double out = squares(recorded, offset + first, window);
        const double decibels = in > 0.0 && out > 0.0 ? 10.0 * std::log10(out / in) : stoppedDecibels;
        if (decibels <= stoppedDecibels) {
            break;
        }
        levels.push_back(decibels);
    }
    return levels;
}

struct Dip {
    double startSeconds = 0.0;
    double depthDecibels = 0.0;
    std::optional<double> recoverySeconds; // none when it never came back
};

// The host may scale the track as a whole (its pan law): the level it holds between the dips is
// the reference.
std::vector<Dip> dipsOf(const std::vector<double>& levels) {
    if (levels.empty()) {
        return {};
    }
    const double reference = *std::max_element(levels.begin(), levels.end());
    const auto secondsAt = [](std::size_t window) {
        return static_cast<double>(stretchFirst) / render::demoSampleRate +
               render::reductionWindowSeconds * static_cast<double>(window);
    };
    std::vector<Dip> dips;
    for (std::size_t window = 0; window < levels.size(); ++window) {
        if (levels[window] - reference >= recoveredDecibels) {
            continue;
        }
        Dip dip{secondsAt(window), 0.0, std::nullopt};
        const double start = dip.startSeconds;
        for (; window < levels.size() && levels[window] - reference < recoveredDecibels; ++window) {
            dip.depthDecibels = std::min(dip.depthDecibels, levels[window] - reference);
        }
        if (window < levels.size()) {
            dip.recoverySeconds = secondsAt(window) - start;
        }
        dips.push_back(dip);
    }
    return dips;
}

int writeClips(const std::filesystem::path& folder) {
    const render::DemoTracks demo = render::makeDemo();
    writeClip(folder / "kick.wav", clipOf(demo.kick, firstKickFrame));
    writeClip(folder / "bass.wav", clipOf(demo.bass, 0));
    std::printf("%zu\n", clipFrames);
    return 0;
}

int checkDucking(const std::filesystem::path& bassPath, const std::filesystem::path& recordedPath) {
    const render::StereoSignal bass = readStereo(bassPath);
    const render::StereoSignal recorded = readStereo(recordedPath);
    const std::optional<std::size_t> offset = bassOffset(bass, recorded);
    if (!offset)
        return 1;
    const std::vector<Dip> dips = dipsOf(levelsAgainstBass(bass, recorded, *offset));
    bool holds = dips.size() >= fewestHits;
    for (std::size_t index = 0; index < dips.size(); ++index) {
        const Dip& dip = dips[index];
        // The last dip may be cut short by the stop.
        const bool last = index + 1 == dips.size();
        const bool deepEnough = std::abs(dip.depthDecibels - expectedDepthDecibels) <= depthToleranceDecibels;
        const bool back = dip.recoverySeconds ? *dip.recoverySeconds <= longestRecoverySeconds : last;
        holds = holds && (deepEnough || last) && back;
        std::printf("dip at %.2f s: %.1f dB, back within 1 dB after %s\n", dip.startSeconds, dip.depthDecibels,
                    dip.recoverySeconds ? (std::to_string(std::lround(*dip.recoverySeconds * 1000)) + " ms").c_str()
                                        : "(recording ended)");
    }
    std::printf("%zu dips; expected at least %d, each %.0f +- %.0f dB and back within %.0f ms\n", dips.size(),
                fewestHits, expectedDepthDecibels, depthToleranceDecibels, longestRecoverySeconds * 1000);
    return holds ? 0 : 1;
}

int checkSame(const std::filesystem::path& first, const std::filesystem::path& second) {
    const render::StereoSignal a = readStereo(first);
    const render::StereoSignal b = readStereo(second);
    const bool same = a.left == b.left && a.right == b.right;
    std::printf("%s and %s %s\n", first.filename().c_str(), second.filename().c_str(),
                same ? "hold the same samples" : "differ");
    return same ? 0 : 1;
}

// Where each kick of the clip starts, in the bass's frames: after a quarter second of silence.
std::vector<std::size_t> kickStarts(const render::StereoSignal& kick, std::size_t kickStart) {
    constexpr std::size_t quiet = render::demoSampleRate / 4;
    std::vector<std::size_t> starts;
    std::size_t silent = quiet;
    for (std::size_t frame = 0; frame < kick.frames(); ++frame) {
        if (std::abs(kick.left[frame]) <= silentSample) {
            ++silent;
            continue;
        }
        if (silent >= quiet)
            starts.push_back(kickStart + frame);
        silent = 0;
    }
    return starts;
}

// The recording's gain against the bass at a frame, where the bass is loud enough to tell.
std::optional<double> gainAt(const render::StereoSignal& bass, const render::StereoSignal& recorded, std::size_t offset,
                             std::size_t frame) {
    constexpr double audible = 0.05;
    const double in = std::abs(bass.left[frame]) + std::abs(bass.right[frame]);
    if (in < audible || offset + frame >= recorded.frames())
        return std::nullopt;
    return (std::abs(recorded.left[offset + frame]) + std::abs(recorded.right[offset + frame])) / in;
}

// Each dip's onset against its kick, with the recording lined up with the bass (which is
// what a host's delay compensation does with a latency): the first frame from 20 ms
// before the kick on where the gain is half a decibel below what it holds before the first
// kick. Every onset of a kick the recording holds within maxMs of its kick.
int checkOnsets(const std::filesystem::path& bassPath, const std::filesystem::path& kickPath, std::size_t kickStart,
                const std::filesystem::path& recordedPath, double maxMs) {
    const render::StereoSignal bass = readStereo(bassPath);
    const render::StereoSignal recorded = readStereo(recordedPath);
    const std::optional<std::size_t> offset = bassOffset(bass, recorded);
    if (!offset)
        return 1;
    std::printf("the bass starts at frame %zu of the recording\n", *offset);
    const std::vector<std::size_t> kicks = kickStarts(readStereo(kickPath), kickStart);
    if (kicks.empty() || kicks.front() < stretchFrames)
        throw std::runtime_error("no kick after the bass's opening");
    std::vector<double> before;
    for (std::size_t frame = kicks.front() - stretchFrames; frame < kicks.front(); ++frame)
        if (const auto gain = gainAt(bass, recorded, *offset, frame))
            before.push_back(*gain);
    std::sort(before.begin(), before.end());
    const double dipped = before.at(before.size() / 2) * std::pow(10.0, -0.5 / 20.0);
    constexpr std::size_t lead = render::demoSampleRate / 50;
    int measured = 0;
    bool holds = true;
    for (const std::size_t kick : kicks) {
        std::optional<std::size_t> onset;
        for (std::size_t frame = kick - lead; frame < kick + render::demoSampleRate / 10 && !onset; ++frame)
            if (const auto gain = gainAt(bass, recorded, *offset, frame); gain && *gain < dipped)
                onset = frame;
        // A kick at the bass's end, or past the recording's, has no dip to tell.
        if (!onset || kick + render::demoSampleRate / 10 >= bass.frames() ||
            *offset + kick + render::demoSampleRate / 10 >= recorded.frames())
            continue;
        const double ms = (static_cast<double>(*onset) - static_cast<double>(kick)) * 1000.0 / render::demoSampleRate;
        std::printf("kick at %.3f s: dip onset %+.2f ms\n", static_cast<double>(kick) / render::demoSampleRate, ms);
        holds = holds && std::abs(ms) <= maxMs;
        ++measured;
    }
    std::printf("%d onsets measured; expected at least %d, each within %.1f ms of its kick\n", measured, fewestHits,
                maxMs);
    return holds && measured >= fewestHits ? 0 : 1;
}

// Where each kick of the clip sounds in the mix, against where it belongs with the recording
// lined up with the bass: the lag, up to a quarter second either way, at which the kick's
// first 20 ms correlate best with the recording. Every kick within maxMs.
int checkAligned(const std::filesystem::path& bassPath, const std::filesystem::path& kickPath, std::size_t kickStart,
                 const std::filesystem::path& recordedPath, double maxMs) {
    const render::StereoSignal bass = readStereo(bassPath);
    const render::StereoSignal kick = readStereo(kickPath);
    const render::StereoSignal recorded = readStereo(recordedPath);
    const std::optional<std::size_t> offset = bassOffset(bass, recorded);
    if (!offset)
        return 1;
    constexpr auto longestLag = static_cast<std::ptrdiff_t>(render::demoSampleRate / 4);
    constexpr std::size_t window = render::demoSampleRate / 50;
    int measured = 0;
    bool holds = true;
    for (const std::size_t start : kickStarts(kick, kickStart)) {
        const auto at = static_cast<std::ptrdiff_t>(*offset + start);
        if (at < longestLag || static_cast<std::size_t>(at + longestLag) + window > recorded.frames() ||
            start - kickStart + window > kick.frames())
            continue;
        std::ptrdiff_t bestLag = 0;
        double best = -1.0;
        for (std::ptrdiff_t lag = -longestLag; lag <= longestLag; ++lag) {
            double correlation = 0.0;
            for (std::size_t frame = 0; frame < window; ++frame) {
                const std::size_t from = start - kickStart + frame;
                const auto into = static_cast<std::size_t>(at + lag) + frame;
                correlation += kick.left[from] * recorded.left[into] + kick.right[from] * recorded.right[into];
            }
            if (correlation > best) {
                best = correlation;
                bestLag = lag;
            }
        }
        const double ms = static_cast<double>(bestLag) * 1000.0 / render::demoSampleRate;
        std::printf("kick at %.3f s: heard %+.2f ms from its place\n",
                    static_cast<double>(start) / render::demoSampleRate, ms);
        holds = holds && std::abs(ms) <= maxMs;
        ++measured;
    }
    std::printf("%d kicks measured; expected at least %d, each within %.1f ms of its place\n", measured, fewestHits,
                maxMs);
    return holds && measured >= fewestHits ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "clips") {
            return writeClips(args[1]);
        }
        if (args.size() == 3 && args[0] == "ducking") {
            return checkDucking(args[1], args[2]);
        }
        if (args.size() == 3 && args[0] == "same") {
            return checkSame(args[1], args[2]);
        }
        if (args.size() == 6 && args[0] == "onsets") {
            return checkOnsets(args[1], args[2], std::stoul(args[3]), args[4], std::stod(args[5]));
        }
        if (args.size() == 6 && args[0] == "aligned") {
            return checkAligned(args[1], args[2], std::stoul(args[3]), args[4], std::stod(args[5]));
        }
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "session-audio: %s\n", error.what());
        return 2;
    }
    std::fprintf(stderr, "usage: session-audio clips DIR | ducking BASS.wav RECORDED.wav | "
                         "same FIRST.wav SECOND.wav | onsets BASS.wav KICK.wav KICK_START RECORDED.wav MAX_MS | "
                         "aligned BASS.wav KICK.wav KICK_START RECORDED.wav MAX_MS\n");
    return 2;
}
