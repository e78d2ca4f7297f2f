#include "tools/render/AudioFile.h"

#include "tools/render/RenderOptions.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace render {

namespace {

constexpr sf_count_t chunkFrames = 4096;
// The header's frame count only sizes the first allocation; a bogus one must not make it huge.
constexpr sf_count_t mostReservedFrames = sf_count_t{1} << 28;

struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

void appendFrames(StereoSignal& signal, std::span<const float> interleaved, int channels) {
    for (std::size_t frame = 0; frame < interleaved.size() / static_cast<std::size_t>(channels); ++frame) {
        const std::size_t first = frame * static_cast<std::size_t>(channels);
        signal.left.push_back(interleaved[first]);
        signal.right.push_back(interleaved[first + static_cast<std::size_t>(channels) - 1]);
    }
}

// Read in chunks until the end: the frame count in the header is an estimate for some formats.
StereoSignal readAllFrames(SNDFILE* file, const SF_INFO& info, const std::filesystem::path& path) {
    const int channels = info.channels;
    StereoSignal signal;
    signal.left.reserve(static_cast<std::size_t>(std::clamp<sf_count_t>(info.frames, 0, mostReservedFrames)));
    signal.right.reserve(signal.left.capacity());
    std::vector<float> chunk(static_cast<std::size_t>(chunkFrames * channels));
    for (;;) {
        const sf_count_t read = sf_readf_float(file, chunk.data(), chunkFrames);
        if (read <= 0) {
            break;
        }
        appendFrames(signal, std::span(chunk).first(static_cast<std::size_t>(read * channels)), channels);
    }
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        throw UsageError("cannot read " + path.string() + ": " + sf_strerror(file));
    }
    return signal;
}

std::vector<float> interleaved(const StereoSignal& signal, std::size_t first, std::size_t count, int channels) {
    std::vector<float> samples;
    samples.reserve(count * static_cast<std::size_t>(channels));
    for (std::size_t frame = first; frame < first + count; ++frame) {
        if (channels == 1) {
            samples.push_back(0.5f * (signal.left[frame] + signal.right[frame]));
        } else {
            samples.push_back(signal.left[frame]);
            samples.push_back(signal.right[frame]);
        }
    }
    return samples;
}

} // namespace

AudioFile readAudioFile(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) {
        throw UsageError(path.string() + ": no such file");
    }
    SF_INFO info{};
    const SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        throw UsageError("cannot read " + path.string() + ": " + sf_strerror(nullptr));
    }
    if (info.channels < 1 || info.channels > 2) {
        throw UsageError(path.string() + ": " + std::to_string(info.channels) +
                         " channels are unsupported (mono or stereo only)");
    }
    return {readAllFrames(file.get(), info, path), {info.samplerate, info.channels, info.format}};
}

void requireWritable(const FileFormat& format, const std::filesystem::path& input) {
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = format.format;
    if (sf_format_check(&info) == SF_FALSE) {
        throw UsageError(input.string() + ": its format cannot be written back, so its result cannot be either");
    }
}

void writeAudioFile(const std::filesystem::path& path, const StereoSignal& signal, const FileFormat& format) {
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = format.format;
    SndfileHandle file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
    }
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    for (std::size_t first = 0; first < signal.frames(); first += chunkFrames) {
        const std::size_t count = std::min(signal.frames() - first, static_cast<std::size_t>(chunkFrames));
        const std::vector<float> samples = interleaved(signal, first, count, format.channels);
        if (sf_writef_float(file.get(), samples.data(), static_cast<sf_count_t>(count)) !=
            static_cast<sf_count_t>(count)) {
            throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(file.get()));
        }
    }
    if (sf_close(file.release()) != 0) {
        throw std::runtime_error("cannot finish " + path.string());
    }
}

std::string extensionOf(const FileFormat& format) {
    SF_FORMAT_INFO info{};
    info.format = format.format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.extension == nullptr) {
        return "wav";
    }
    return info.extension;
}

FileFormat floatWav(int sampleRate) {
    return {sampleRate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT};
}

} // namespace render
