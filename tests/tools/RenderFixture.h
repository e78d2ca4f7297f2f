#pragma once

// Temporary folders, generated audio files and runs of the whole tool for the render tests.
#include "tools/render/RenderRun.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace rendertest {

// A fresh folder, removed with all it holds when the test ends.
class TempDir {
public:
    TempDir() {
        std::random_device entropy;
        path_ = std::filesystem::temp_directory_path() /
                ("pumo-render-test-" + std::to_string(std::uniform_int_distribution<unsigned>{}(entropy)));
        std::filesystem::create_directories(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes sample(frame, channel) with libsndfile itself, so that the tool's reader is not its own judge.
inline void writeTestFile(const std::filesystem::path& path, int frames, int channels, int sampleRate, int format,
                          const std::function<float(int, int)>& sample) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> interleaved;
    for (int frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            interleaved.push_back(sample(frame, channel));
        }
    }
    EXPECT_EQ(sf_writef_float(file, interleaved.data(), frames), frames);
    sf_close(file);
}

// A kick-like click train: a 60 Hz burst every 0.25 s.
inline float pulses(int frame, int sampleRate) {
    const int period = sampleRate / 4;
    const double time = static_cast<double>(frame % period) / sampleRate;
    return time < 0.08 ? static_cast<float>(0.8 * std::sin(2.0 * 3.14159265358979 * 60.0 * time)) : 0.0f;
}

inline SF_INFO fileInfo(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (file != nullptr) {
        sf_close(file);
    }
    return info;
}

inline std::vector<std::string> namesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    if (std::filesystem::exists(dir)) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Everything under a folder, links not followed: each file's size and a digest of its bytes, each
// link's target and each folder, by relative path; equal snapshots mean that nothing was written,
// moved or left behind.
inline std::map<std::string, std::string> snapshotOf(const std::filesystem::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        if (entry.is_symlink()) {
            entries[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "folder";
        } else {
            const std::string bytes = fileBytes(entry.path());
            entries[name] =
                std::to_string(bytes.size()) + " bytes, digest " + std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return entries;
}

struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};

inline RunResult runTool(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int exitCode = render::runPumoRender(args, PUMO_CLAP_PATH, {out, err, false});
    return {exitCode, out.str(), err.str()};
}

} // namespace rendertest
