#pragma once

#include "tools/render/Signal.h"

#include <filesystem>
#include <string>

namespace render {

// How a file stores its audio, so that a result can be written the same way.
struct FileFormat {
    int sampleRate = 0;
    int channels = 0;
    int format = 0; // libsndfile major format | subtype
};

struct AudioFile {
    StereoSignal signal; // a mono file's one channel on both sides
    FileFormat format;
};

// Throws UsageError for a missing, unreadable or unsupported file.
AudioFile readAudioFile(const std::filesystem::path& path);

// Throws UsageError unless libsndfile can write this format.
void requireWritable(const FileFormat& format, const std::filesystem::path& input);

// A mono format gets the mean of both sides, which are equal for a mono input.
// Samples beyond full scale are clipped in an integer format rather than wrapped.
void writeAudioFile(const std::filesystem::path& path, const StereoSignal& signal, const FileFormat& format);

// The usual file name extension of the format's container, without the dot: "wav", "flac".
std::string extensionOf(const FileFormat& format);

// The demo's format: 32-bit float stereo WAV.
FileFormat floatWav(int sampleRate);

} // namespace render
