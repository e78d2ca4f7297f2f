// The manual's committed pictures against those scripts/manual-pictures.sh
// makes now from the same build: the same within capture's tolerance for
// pictures of one scene drawn twice by Mesa's llvmpipe.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int closeDifference = 1;    // of 255, per channel
constexpr double closeShare = 0.999;  // of the pixels, at most closeDifference apart
constexpr int largestDifference = 16; // of 255, anywhere

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    // A file that cannot be read leaves rgba empty, which is how the test notices it. The last
    // argument asks for four channels whatever the file holds, so an RGB picture and an RGBA one
    // are compared alike.
    explicit Picture(const fs::path& path) {
        int channels = 0;
        if (stbi_uc* pixels = stbi_load(path.string().c_str(), &width, &height, &channels, 4)) {
            rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
            stbi_image_free(pixels);
        }
    }
};

struct Difference {
    int largest = 0;
    double closeShare = 1.0; // of the pixels whose channels all lie within closeDifference
};

// Indexes b by the size of a, so both must have the same dimensions; the test asserts width and
// height before it calls this.
Difference compare(const Picture& a, const Picture& b) {
    Difference found;
    std::size_t close = 0;
    const std::size_t pixels = a.rgba.size() / 4;
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        int pixelLargest = 0;
        for (std::size_t channel = 0; channel < 4; ++channel) {
            const std::size_t i = pixel * 4 + channel;
            pixelLargest = std::max(pixelLargest, std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i])));
        }
        found.largest = std::max(found.largest, pixelLargest);
        // The worst channel decides: differences of 1, 0, 1, 0 make a close pixel, 0, 2, 0, 0 do
        // not.
        close += pixelLargest <= closeDifference ? 1 : 0;
    }
    found.closeShare = pixels == 0 ? 1.0 : static_cast<double>(close) / static_cast<double>(pixels);
    return found;
}

std::vector<fs::path> picturesIn(const fs::path& folder) {
    std::vector<fs::path> pictures;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            pictures.push_back(entry.path().filename());
    // A directory is walked in no particular order; sorted bare names let the lists of two folders
    // be compared directly.
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

TEST(ManualPictures, TheCommittedPicturesAreWhatTheScriptMakesNow) {
    const fs::path committed = PUMO_MANUAL_PICTURES;
    const fs::path made = PUMO_MANUAL_PICTURES_MADE;
    ASSERT_EQ(picturesIn(committed), picturesIn(made)) << "run scripts/manual-pictures.sh and commit docs/pictures";
    for (const fs::path& name : picturesIn(committed)) {
        const Picture expected(committed / name);
        const Picture shown(made / name);
        ASSERT_FALSE(expected.rgba.empty()) << name;
        ASSERT_EQ(shown.width, expected.width) << name;
        ASSERT_EQ(shown.height, expected.height) << name;
        const Difference difference = compare(expected, shown);
        // Both limits must hold. Of 100000 pixels, 100 may differ by 2 to 16 and the share is
        // still 0.999, but a single channel off by 17 fails. These two checks let the loop go on,
        // so one run reports every picture that drifted.
        EXPECT_LE(difference.largest, largestDifference) << name;
        EXPECT_GE(difference.closeShare, closeShare) << name;
    }
}

} // namespace
