#pragma once

#include "tools/render/BackgroundJobs.h"
#include "tools/render/SeekableInput.h"
#include "tools/render/TrackSource.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sf_private_tag;

namespace render {

// How a file stores its audio, so that a result can be written the same way.
struct FileFormat {
    int sampleRate = 0;
    int channels = 0;
    int format = 0; // libsndfile major format | subtype
};

struct SndfileCloser {
    void operator()(sf_private_tag* file) const noexcept;
};
using SndfileHandle = std::unique_ptr<sf_private_tag, SndfileCloser>;

// A sound file read block by block; a mono file's one channel comes out on both sides. It is
// opened once, so that a pipe or a FIFO can name it too.
class AudioReader final : public TrackSource {
public:
    // Throws UsageError for a missing, unreadable or unsupported file, std::runtime_error when a
    // stream's copy cannot be kept.
    explicit AudioReader(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    const FileFormat& format() const { return format_; }
    // Throws UsageError when the file cannot be read on.
    std::size_t read(StereoSignal& block, std::size_t frames) override;
    void rewind() override;
    std::size_t expectedFrames() const override { return expectedFrames_; }

    // Since the start, or the last rewind.
    std::int64_t framesRead() const { return framesRead_; }
    // What a WAV or RF64 file's header announces, where it tells; the file itself may hold fewer.
    const std::optional<std::int64_t>& announcedFrames() const { return announcedFrames_; }

private:
    std::filesystem::path path_;
    SeekableInput input_; // before the handle that reads it, so that it outlives it
    SndfileHandle file_;
    FileFormat format_;
    std::size_t expectedFrames_ = 0;
    std::optional<std::int64_t> announcedFrames_;
    std::int64_t framesRead_ = 0;
    std::vector<float> interleaved_;
};

// A sound file written block by block into a file already open for writing, in the given format.
// A mono format gets the mean of both sides, which are equal for a mono input. Samples beyond
// full scale are clipped in an integer format rather than wrapped. The blocks are gathered and
// written in the background, by jobs that throw std::runtime_error when they fail.
class AudioWriter {
public:
    // The name is for messages; throws std::runtime_error. The jobs must outlive this.
    AudioWriter(int descriptor, const FileFormat& format, std::string name, BackgroundJobs& writes);

    void write(const StereoSignal& block, std::size_t frames);
    // Writes the rest and completes the file, its header included, once the writes handed over
    // are done (BackgroundJobs::finish); throws std::runtime_error when that fails.
    void close();

private:
    void handOverPending();

    BackgroundJobs& writes_;
    SndfileHandle file_;
    int channels_;
    std::string name_;
    std::vector<float> pending_; // interleaved, not written yet
};

// Throws UsageError unless libsndfile can write this format.
void requireWritable(const FileFormat& format, const std::filesystem::path& input);

// The usual file name extension of the format's container, without the dot: "wav", "flac".
std::string extensionOf(const FileFormat& format);

// The demo's format: 32-bit float stereo WAV.
FileFormat floatWav(int sampleRate);

} // namespace render
