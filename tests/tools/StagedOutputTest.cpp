#include "tools/render/StagedOutput.h"

#include "RenderFixture.h"

#include <fstream>

namespace {

using rendertest::namesIn;

void writeText(const std::filesystem::path& path) {
    std::ofstream(path) << "done\n";
}

TEST(StagedOutput, WritesUnderFinalNamesOnlyOnceAllAreWritten) {
    const rendertest::TempDir temp;
    const std::filesystem::path dir = temp.path() / "new" / "folder";
    render::StagedOutput staged(dir);
    staged.add("a.txt", writeText);
    staged.add("b.txt", [&dir](const std::filesystem::path& path) {
        EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
        writeText(path);
    });
    const std::vector<std::filesystem::path> written = staged.commit();
    EXPECT_EQ(written, (std::vector<std::filesystem::path>{dir / "a.txt", dir / "b.txt"}));
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(StagedOutput, AFailedWriteLeavesTheFolderAsItWas) {
    const rendertest::TempDir temp;
    const auto failing = [](const std::filesystem::path& path) {
        writeText(path);
        throw std::runtime_error("disk full");
    };
    for (const bool folderExisted : {false, true}) {
        const std::filesystem::path dir = temp.path() / (folderExisted ? "old" : "new");
        if (folderExisted) {
            std::filesystem::create_directories(dir);
            writeText(dir / "keep.txt");
        }
        render::StagedOutput staged(dir);
        staged.add("a.txt", writeText);
        staged.add("b.txt", failing);
        EXPECT_THROW(staged.commit(), std::runtime_error);
        EXPECT_EQ(std::filesystem::exists(dir), folderExisted);
        EXPECT_EQ(namesIn(dir), folderExisted ? std::vector<std::string>{"keep.txt"} : std::vector<std::string>{});
    }
}

} // namespace
