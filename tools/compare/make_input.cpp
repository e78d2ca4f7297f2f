// Writes the input files of the side-by-side cost comparison: a kick on every
// beat at 120 BPM, a held bass line under it, and both in one three-channel
// file (bass left, bass right, kick) for hosts that take the sidechain as a
// third input channel. 32-bit float at 48 kHz.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int sampleRate = 48000;
constexpr int beatFrames = sampleRate / 2;
constexpr float twoPi = 6.28318531f;

float kick(long frame) {
    const float t = static_cast<float>(frame % beatFrames) / sampleRate;
    if (t >= 0.25f)
        return 0.0f;
    const float pitch = 50.0f + 100.0f * std::exp(-t * 40.0f); // the usual downward sweep
    return 0.9f * std::exp(-t * 12.0f) * std::sin(twoPi * pitch * t);
}

// A root and its fifth, one bar (four beats) each, over a four-bar loop.
float bass(long frame, float side) {
    static constexpr float roots[] = {55.0f, 43.65f, 49.0f, 41.2f};
    const float root = roots[(frame / (4 * beatFrames)) % 4];
    const float t = static_cast<float>(frame) / sampleRate;
    return 0.3f * std::sin(twoPi * root * t) + 0.15f * std::sin(twoPi * root * 1.5f * t + side);
}

bool write(const std::string& path, int channels, const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "make_input: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels));
    const bool complete = sf_writef_float(file, interleaved.data(), frames) == frames;
    sf_close(file);
    return complete;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_input SECONDS DIR\n");
        return 2;
    }
    const long frames = std::atol(argv[1]) * sampleRate;
    const std::string dir = argv[2];
    std::vector<float> kicks, basses, both;
    for (long frame = 0; frame < frames; ++frame) {
        const float k = kick(frame), left = bass(frame, 0.0f), right = bass(frame, 0.5f);
        kicks.insert(kicks.end(), {k, k});
        basses.insert(basses.end(), {left, right});
        both.insert(both.end(), {left, right, k});
    }
    const bool written = write(dir + "/kick.wav", 2, kicks) && write(dir + "/bass.wav", 2, basses) &&
                         write(dir + "/bass+kick.wav", 3, both);
    return written ? 0 : 1;
}
