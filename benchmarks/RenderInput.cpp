// Writes long inputs for pumo-render's memory and speed figures: the demo's kick and bass,
// repeated to the given length, as 48 kHz stereo 32-bit float WAV files. Written a demo's
// length at a time, so that making an hour of audio takes no more memory than the demo.
//   render_input SECONDS DIR   writes DIR/kick.wav and DIR/bass.wav
#include "tools/render/DemoSignal.h"

#include <sndfile.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Closer {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};

std::vector<float> interleaved(const render::StereoSignal& signal) {
    std::vector<float> samples;
    samples.reserve(2 * signal.frames());
    for (std::size_t frame = 0; frame < signal.frames(); ++frame) {
        samples.push_back(signal.left[frame]);
        samples.push_back(signal.right[frame]);
    }
    return samples;
}

bool write(const std::string& path, const render::StereoSignal& loop, long long frames) {
    SF_INFO info{};
    info.samplerate = render::demoSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const std::unique_ptr<SNDFILE, Closer> file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) {
        std::fprintf(stderr, "render_input: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const std::vector<float> samples = interleaved(loop);
    const auto loopFrames = static_cast<long long>(loop.frames());
    for (long long written = 0; written < frames; written += loopFrames) {
        const sf_count_t count = std::min(loopFrames, frames - written);
        if (sf_writef_float(file.get(), samples.data(), count) != count) {
            std::fprintf(stderr, "render_input: %s: %s\n", path.c_str(), sf_strerror(file.get()));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    long long seconds = 0;
    const std::string text = argc == 3 ? argv[1] : "";
    if (argc != 3 || std::from_chars(text.data(), text.data() + text.size(), seconds).ec != std::errc() ||
        seconds <= 0) {
        std::fprintf(stderr, "usage: render_input SECONDS DIR\n");
        return 2;
    }
    const std::string dir = argv[2];
    const render::DemoTracks demo = render::makeDemo();
    const long long frames = seconds * render::demoSampleRate;
    return write(dir + "/kick.wav", demo.kick, frames) && write(dir + "/bass.wav", demo.bass, frames) ? 0 : 1;
}
