/*
 * Reads mono or stereo audio files into stereo blocks and writes such blocks back, both through
 * libsndfile. On opening, the reader takes libsndfile's frame count and, for WAV-like files with a
 * fixed sample size, also walks the chunks itself to learn the length the header announces. The
 * writer gathers interleaved samples and hands full buffers to background jobs; close writes the
 * remainder on the calling thread, so earlier jobs must have finished by then. Unusable input
 * raises UsageError, failed output runtime_error.
 */
#include "tools/render/AudioFile.h"

#include "tools/render/RenderHost.h"
#include "tools/render/RenderOptions.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace render {

namespace {

// Written by streaming writers that cannot seek back; in an RF64 file, "see the ds64 chunk".
constexpr std::uint32_t unknownDataSize = 0xFFFFFFFF;
// Blocks are gathered into writes of this many frames, each a job of its own.
constexpr std::size_t writeFrames = 16384;

// Sizes exist only for encodings of fixed width, where a byte count can be turned into frames.
std::optional<int> bytesPerSample(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default: // compressed: the data's size does not tell the frames
        return std::nullopt;
    }
}

constexpr std::size_t idBytes = 4;
constexpr std::size_t sizeBytes = 4;
constexpr std::uint64_t chunkHeaderBytes = idBytes + sizeBytes;
constexpr std::uint64_t firstChunkOffset = idBytes + sizeBytes + idBytes; // after "RIFF", its size, "WAVE"
// ds64 holds the 64-bit RIFF size, then the data size.
constexpr std::uint64_t ds64DataSizeOffset = chunkHeaderBytes + sizeof(std::uint64_t);

// Gives all size bytes or nothing, so a file that ends inside a field is not mistaken for a value.
template <std::size_t size>
std::optional<std::array<char, size>> bytesAt(const SeekableInput& input, std::uint64_t offset) {
    std::array<char, size> bytes{};
    if (input.readAt(offset, bytes) != size) {
        return std::nullopt;
    }
    return bytes;
}

// Takes the last byte first: 24 08 00 00 in file order becomes 0x0824, or 2084. The cast keeps a
// byte of 0x80 or more from being sign-extended over the higher bits where char is signed.
template <std::size_t size> std::uint64_t littleEndian(const std::array<char, size>& bytes) {
    std::uint64_t value = 0;
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
        value = value << 8 | static_cast<unsigned char>(*byte);
    }
    return value;
}

std::string_view idOf(const std::array<char, idBytes>& bytes) {
    return {bytes.data(), bytes.size()};
}

struct Chunk {
    std::array<char, idBytes> id;
    // Counts the contents alone, without the header or the padding byte.
    std::uint32_t size;
};

std::optional<Chunk> chunkAt(const SeekableInput& input, std::uint64_t offset) {
    const auto id = bytesAt<idBytes>(input, offset);
    const auto size = bytesAt<sizeBytes>(input, offset + idBytes);
    if (!id || !size) {
        return std::nullopt;
    }
    return Chunk{*id, static_cast<std::uint32_t>(littleEndian(*size))};
}

// The size its data chunk announces, for a RIFF or RF64 WAVE file; libsndfile itself goes by what
// is there.
std::optional<std::uint64_t> announcedDataBytes(const SeekableInput& input) {
    const auto container = bytesAt<idBytes>(input, 0);
    const auto wave = bytesAt<idBytes>(input, idBytes + sizeBytes);
    const bool rf64 = container && idOf(*container) == "RF64";
    if (!container || !wave || (idOf(*container) != "RIFF" && !rf64) || idOf(*wave) != "WAVE") {
        return std::nullopt;
    }
    // Stays empty unless an RF64 file's ds64 chunk comes before its data chunk; an unknown data
    // size then yields no result.
    std::optional<std::uint64_t> ds64DataBytes;
    std::uint64_t offset = firstChunkOffset;
    // The walk also ends when no whole header can be read, as when a chunk's size leads past the
    // end of the file.
    while (const std::optional<Chunk> chunk = chunkAt(input, offset)) {
        if (rf64 && idOf(chunk->id) == "ds64") {
            const auto dataSize = bytesAt<sizeof(std::uint64_t)>(input, offset + ds64DataSizeOffset);
            ds64DataBytes = dataSize ? std::optional(littleEndian(*dataSize)) : std::nullopt;
        }
        if (idOf(chunk->id) == "data") {
            return chunk->size == unknownDataSize ? ds64DataBytes : chunk->size; // ds64 is RF64's alone
        }
        // A 16-byte chunk at 12 puts the next at 12 + 8 + 16 = 36; a 5-byte one advances by 8 + 5
        // + 1 = 14. The sum is 64-bit, so sizes near 4 GiB do not wrap.
        offset += chunkHeaderBytes + chunk->size + (chunk->size & 1U); // chunks are padded to an even size
    }
    return std::nullopt;
}

std::optional<std::int64_t> wavAnnouncedFrames(const SeekableInput& input, const SF_INFO& info) {
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const std::optional<int> sampleBytes = bytesPerSample(info.format & SF_FORMAT_SUBMASK);
    if ((container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64) || !sampleBytes) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> dataBytes = announcedDataBytes(input);
    if (!dataBytes || *dataBytes == 0) {
        return std::nullopt;
    }
    // A trailing partial frame is dropped: 605 bytes of 24-bit stereo give 605 / 6 = 100. The
    // divisor needs at least one channel, which the reader checks before calling.
    const std::uint64_t frames = *dataBytes / static_cast<std::uint64_t>(*sampleBytes * info.channels);
    // Clamped before the cast, since a larger count would turn negative.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(frames, std::numeric_limits<std::int64_t>::max()));
}

void writeInterleaved(SNDFILE* file, const std::vector<float>& samples, int channels, const std::string& name) {
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    if (sf_writef_float(file, samples.data(), frames) != frames) {
        throw std::runtime_error("cannot write " + name + ": " + sf_strerror(file));
    }
}

SF_INFO infoOf(const FileFormat& format) {
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = format.format;
    return info;
}

} // namespace

void SndfileCloser::operator()(sf_private_tag* file) const noexcept {
    sf_close(file);
}

AudioReader::AudioReader(const std::filesystem::path& path) : path_(path), input_(path) {
    SF_INFO info{};
    // SF_FALSE keeps libsndfile from closing the descriptor, which stays with input_ for the
    // header walk below.
    file_.reset(sf_open_fd(input_.descriptor(), SFM_READ, &info, SF_FALSE));
    if (!file_) {
        throw UsageError("cannot read " + path.string() + ": " + sf_strerror(nullptr));
    }
    if (info.channels < 1 || info.channels > 2) {
        throw UsageError(path.string() + ": " + std::to_string(info.channels) +
                         " channels are unsupported (mono or stereo only)");
    }
    format_ = {info.samplerate, info.channels, info.format};
    // A negative count from libsndfile becomes zero instead of wrapping to a huge unsigned value.
    expectedFrames_ = static_cast<std::size_t>(std::max<sf_count_t>(info.frames, 0));
    announcedFrames_ = wavAnnouncedFrames(input_, info);
}

// Fills the start of block, which must have room for frames samples per side, and returns how many
// arrived; samples beyond that count are left untouched.
std::size_t AudioReader::read(StereoSignal& block, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(format_.channels);
    interleaved_.resize(frames * channels);
    const sf_count_t read = sf_readf_float(file_.get(), interleaved_.data(), static_cast<sf_count_t>(frames));
    // A short read alone is the normal end of the file; only together with a libsndfile error is
    // it a failure.
    if (read < static_cast<sf_count_t>(frames) && sf_error(file_.get()) != SF_ERR_NO_ERROR) {
        throw UsageError("cannot read " + path_.string() + ": " + sf_strerror(file_.get()));
    }
    const auto count = static_cast<std::size_t>(std::max<sf_count_t>(read, 0));
    for (std::size_t frame = 0; frame < count; ++frame) {
        block.left[frame] = interleaved_[frame * channels];
        // For mono, channels - 1 is 0, so both sides get the same sample; for stereo, frame 3
        // takes indices 6 and 7.
        block.right[frame] = interleaved_[frame * channels + channels - 1];
    }
    framesRead_ += static_cast<std::int64_t>(count);
    return count;
}

void AudioReader::rewind() {
    if (sf_seek(file_.get(), 0, SEEK_SET) != 0) {
        throw UsageError("cannot read " + path_.string() + " from the start again");
    }
    framesRead_ = 0;
}

AudioWriter::AudioWriter(int descriptor, const FileFormat& format, std::string name, BackgroundJobs& writes)
    : writes_(writes), channels_(format.channels), name_(std::move(name)) {
    SF_INFO info = infoOf(format);
    file_.reset(sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE));
    if (!file_) {
        throw std::runtime_error("cannot write " + name_ + ": " + sf_strerror(nullptr));
    }
    // Without clipping, samples beyond full scale could wrap round when converted to an integer
    // format.
    sf_command(file_.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

void AudioWriter::write(const StereoSignal& block, std::size_t frames) {
    const std::size_t first = pending_.size();
    pending_.resize(first + frames * static_cast<std::size_t>(channels_));
    float* const samples = pending_.data() + first;
    if (channels_ == 1) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            // The average restores a mono source whose two sides are still equal, where a plain
            // sum would double it.
            samples[frame] = 0.5f * (block.left[frame] + block.right[frame]);
        }
    } else {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            samples[2 * frame] = block.left[frame];
            samples[2 * frame + 1] = block.right[frame];
        }
    }
    // Tested after the whole block is appended, so a write may exceed writeFrames; for stereo the
    // threshold is 32768 floats.
    if (pending_.size() >= writeFrames * static_cast<std::size_t>(channels_)) {
        handOverPending();
    }
}

void AudioWriter::handOverPending() {
    // The job owns its samples and a copy of the name, so the writer can go on filling pending_.
    // The file is a bare pointer and must stay open until the job has run.
    writes_.handOver([file = file_.get(), samples = std::move(pending_), channels = channels_, name = name_] {
        writeInterleaved(file, samples, channels, name);
    });
    pending_ = {};
    // Room for a full write plus one stereo block, so gathering blocks of up to blockFrames need
    // not reallocate.
    pending_.reserve(writeFrames * static_cast<std::size_t>(channels_) + 2 * blockFrames);
}

void AudioWriter::close() {
    writeInterleaved(file_.get(), pending_, channels_, name_);
    pending_.clear();
    // Released first so that the deleter cannot close the file again; closing here also reveals a
    // failure that the deleter would ignore.
    if (sf_close(file_.release()) != 0) {
        throw std::runtime_error("cannot finish " + name_);
    }
}

// Asks libsndfile about the format without opening a file, so an unwritable one can be refused
// before any output exists.
void requireWritable(const FileFormat& format, const std::filesystem::path& input) {
    SF_INFO info = infoOf(format);
    if (sf_format_check(&info) == SF_FALSE) {
        throw UsageError(input.string() + ": its format cannot be written back, so its result cannot be either");
    }
}

std::string extensionOf(const FileFormat& format) {
    SF_FORMAT_INFO info{};
    info.format = format.format & SF_FORMAT_TYPEMASK;
    // The command returns 0 on success; a container libsndfile does not know falls back to wav.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.extension == nullptr) {
        return "wav";
    }
    return info.extension;
}

FileFormat floatWav(int sampleRate) {
    return {sampleRate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT};
}

} // namespace render
