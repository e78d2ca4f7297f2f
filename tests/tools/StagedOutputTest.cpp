/*
 * These tests drive StagedOutput against real temporary folders and judge it by what is on disk
 * afterwards. The sequence is construct, open, write through file(index), then commit, where the
 * index follows the order of the names given to the constructor. Until commit the data sits under
 * temporary names beside the final ones. Two tests force commit to fail, at its check and at a
 * rename, and look at what remains.
 */
#include "tools/render/StagedOutput.h"
#include "tools/render/RenderOptions.h"

#include "RenderFixture.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;

using rendertest::fileBytes;
using rendertest::namesIn;
using rendertest::snapshotOf;

// The length comes from the view, so no terminator reaches the file.
void writeText(const render::StagedFile& file, std::string_view text) {
    file.write({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
}

TEST(StagedOutput, PutsTheResultsInPlaceOnlyOnceAllAreWritten) {
    const rendertest::TempDir temp;
    const fs::path dir = temp.path() / "new" / "folder";
    render::StagedOutput staged(dir, {"a.txt", "b.txt"}, {});
    EXPECT_FALSE(fs::exists(temp.path() / "new")); // nothing made before it is opened
    staged.open();
    writeText(staged.file(0), "first\n");
    writeText(staged.file(1), "second\n");
    // Both names belong to temporaries, which already stand in the destination folder itself; the
    // next line shows that no final name is taken yet.
    EXPECT_EQ(namesIn(dir).size(), 2u);
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    const std::vector<fs::path> written = staged.commit();
    EXPECT_EQ(written, (std::vector<fs::path>{dir / "a.txt", dir / "b.txt"}));
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(fileBytes(dir / "b.txt"), "second\n");
}

TEST(StagedOutput, ARunThatStopsLeavesTheFolderAsItWas) {
    const rendertest::TempDir temp;
    for (const bool folderExisted : {false, true}) {
        const fs::path dir = temp.path() / (folderExisted ? "old" : "new") / "results";
        if (folderExisted) {
            fs::create_directories(dir);
            std::ofstream(dir / "a.txt") << "an older result\n";
        }
        // The snapshot starts at the parent, so on the first pass a leftover "new" or
        // "new/results" made by open would show as a difference too.
        const auto before = snapshotOf(temp.path());
        {
            // The block ends without a commit and with the second file never written, so the
            // destructor alone has to undo what open did.
            render::StagedOutput staged(dir, {"a.txt", "b.txt"}, {});
            staged.open();
            writeText(staged.file(0), "half of it");
        }
        EXPECT_EQ(snapshotOf(temp.path()), before) << folderExisted;
    }
}

// Between the check and the renames a folder may appear in a result's way: nothing is replaced.
TEST(StagedOutput, ChecksEveryPlaceAgainBeforeTheFirstRename) {
    const rendertest::TempDir temp;
    std::ofstream(temp.path() / "a.txt") << "an older result\n";
    render::StagedOutput staged(temp.path(), {"a.txt", "b.txt"}, {});
    staged.open();
    // The folder appears only after open, so commit has to find it. As b.txt comes second,
    // renaming without checking every place first would already have replaced a.txt.
    fs::create_directory(temp.path() / "b.txt");
    try {
        staged.commit();
        FAIL() << "committed";
    } catch (const render::UsageError& error) {
        EXPECT_EQ(error.what(), (temp.path() / "b.txt").string() + " is a folder: no result can take its place");
    }
    EXPECT_EQ(fileBytes(temp.path() / "a.txt"), "an older result\n");
    // Here b.txt is the folder made above. The staged object is still alive, so commit itself
    // removed the temporaries before throwing.
    EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A rename that fails all the same (here its file was taken away meanwhile): what is in place
// stays, the rest is removed, and the error tells which is which.
TEST(StagedOutput, SaysWhichResultsWereReplacedWhenARenameFails) {
    const rendertest::TempDir temp;
    const fs::path dir = temp.path();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        std::ofstream(dir / name) << "an older result\n";
    }
    render::StagedOutput staged(dir, {"a.txt", "b.txt", "c.txt"}, {});
    staged.open();
    for (std::size_t result = 0; result < 3; ++result) {
        writeText(staged.file(result), "new\n");
    }
    // With the middle temporary gone, the first rename succeeds, the second fails and the third
    // must not happen.
    fs::remove(staged.file(1).temporaryPath());
    try {
        staged.commit();
        FAIL() << "committed";
    } catch (const std::runtime_error& error) {
        // The file whose rename failed counts among those left as they were, together with the
        // ones not reached.
        EXPECT_EQ(error.what(), "cannot put " + (dir / "b.txt").string() +
                                    " in place: No such file or directory; replaced: " + (dir / "a.txt").string() +
                                    "; left as they were: " + (dir / "b.txt").string() + ", " +
                                    (dir / "c.txt").string());
    }
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(fileBytes(dir / "a.txt"), "new\n");
    EXPECT_EQ(fileBytes(dir / "b.txt"), "an older result\n");
    EXPECT_EQ(fileBytes(dir / "c.txt"), "an older result\n");
}

} // namespace
