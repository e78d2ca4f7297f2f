// Writes the input files of the side-by-side cost comparison: a kick on every
// beat at 120 BPM, a held bass line under it, and both in one three-channel
// file (bass left, bass right, kick) for hosts that take the sidechain as a
// third input channel. 32-bit float at 48 kHz.
#include "KickAndBass.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kickandbass::bass;
using kickandbass::kick;
using kickandbass::sampleRate;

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
        const float k = kick(frame), left = bass(frame, kickandbass::bassLeftSide),
                    right = bass(frame, kickandbass::bassRightSide);
        kicks.insert(kicks.end(), {k, k});
        basses.insert(basses.end(), {left, right});
        both.insert(both.end(), {left, right, k});
    }
    const bool written = write(dir + "/kick.wav", 2, kicks) && write(dir + "/bass.wav", 2, basses) &&
                         write(dir + "/bass+kick.wav", 3, both);
    return written ? 0 : 1;
}
