// Capture files are put in place whole, in place of whatever was at the path.
#include "kit/capture/FileReplace.h"

#include "tests/host/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kit::capture::replaceFile;

// The zero byte in the middle would expose any step that treats the data as a C string and stops
// there.
const std::vector<std::uint8_t> picture{'P', 'N', 'G', 0, 1, 2, 3};

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened reads as an empty string, so a missing file fails a comparison with picture.
std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

class FileReplaceTest : public ::testing::Test {
protected:
    const testhost::TemporaryFolder folder{"file-replace"};
    // Must stay below folder, because members are initialised in declaration order and this one is
    // bound through folder.
    const fs::path& directory = folder.path();
};

TEST_F(FileReplaceTest, WritesANewFileOrReplacesAnOldOneWhole) {
    const fs::path shot = directory / "shot.png";
    ASSERT_TRUE(replaceFile(shot.string(), picture));
    EXPECT_EQ(fileText(shot), std::string(picture.begin(), picture.end()));
    // The old content is longer than the seven bytes of picture, so a write over it without
    // truncation would leave a tail. The temporary stream closes at the end of this statement,
    // before replaceFile runs.
    std::ofstream(shot, std::ios::binary) << "an older and much longer picture";
    ASSERT_TRUE(replaceFile(shot.string(), picture));
    EXPECT_EQ(fileText(shot), std::string(picture.begin(), picture.end()));
    // A single name here also proves that no helper file stays beside the result.
    EXPECT_EQ(namesIn(directory), std::vector<std::string>{"shot.png"});
}

TEST_F(FileReplaceTest, WhatCannotBeReplacedStaysAsItWasAndNothingIsLeftBehind) {
    // The folder has a child, so it cannot be replaced as an empty directory might be, and the
    // child shows whether anything was removed.
    fs::create_directories(directory / "folder.png" / "inside");
    EXPECT_FALSE(replaceFile((directory / "folder.png").string(), picture));
    EXPECT_TRUE(fs::is_directory(directory / "folder.png" / "inside"));
    // The parent folder does not exist; the call must fail and, as the listing below confirms,
    // must not create it.
    EXPECT_FALSE(replaceFile((directory / "missing" / "shot.png").string(), picture));
    EXPECT_EQ(namesIn(directory), std::vector<std::string>{"folder.png"});
}

TEST_F(FileReplaceTest, ReplacesALinkInsteadOfWritingThroughIt) {
    const fs::path target = directory / "target.txt";
    std::ofstream(target) << "someone else's";
    try {
        fs::create_symlink(target, directory / "linked.png");
        fs::create_symlink(directory / "nowhere.png", directory / "dangling.png");
    } catch (const fs::filesystem_error& error) {
        GTEST_SKIP() << "no symbolic links here: " << error.what();
    }
    ASSERT_TRUE(replaceFile((directory / "linked.png").string(), picture));
    ASSERT_TRUE(replaceFile((directory / "dangling.png").string(), picture));
    EXPECT_EQ(fileText(target), "someone else's");
    for (const char* name : {"linked.png", "dangling.png"}) {
        // symlink_status looks at the link itself. Plain status would follow it and report a
        // regular file even if the link were still there.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(directory / name))) << name;
        EXPECT_EQ(fileText(directory / name), std::string(picture.begin(), picture.end())) << name;
    }
    // The absence of nowhere.png shows that nothing was written through the dangling link.
    EXPECT_EQ(namesIn(directory), (std::vector<std::string>{"dangling.png", "linked.png", "target.txt"}));
}

} // namespace
