#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace render {

// One result being written, under a temporary name beside its final one.
class StagedFile {
public:
    StagedFile(std::filesystem::path temporary, std::filesystem::path target, int descriptor);
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile(); // closes the file, and removes it unless it was put in place

    // Open for reading and writing, positioned at the start.
    int descriptor() const { return descriptor_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    const std::filesystem::path& target() const { return target_; }
    // Throws std::runtime_error.
    void write(std::span<const unsigned char> bytes) const;

private:
    friend class StagedOutput;

    void close();

    std::filesystem::path temporary_;
    std::filesystem::path target_;
    int descriptor_;
    bool placed_ = false;
};

// The results of a run, written under temporary names in their folder and renamed into place
// only once all of them are complete, so that a run that fails leaves the folder as it found it.
// No result ever goes where an input is (links followed: the same device and inode), nor in place
// of a folder.
class StagedOutput {
public:
    // Checks, before anything is written, that every result can go where it is named in the
    // folder; throws UsageError saying what is wrong.
    StagedOutput(std::filesystem::path dir, std::vector<std::string> names,
                 const std::vector<std::filesystem::path>& inputs);
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;
    ~StagedOutput(); // unless committed: removes what it staged and the folders it made

    // Makes the folder where needed and an empty temporary file for each result; throws UsageError.
    void open();
    // In the order of the names given.
    const StagedFile& file(std::size_t result) const { return files_.at(result); }

    // Checks every result's place again, then renames each file onto its name in order and
    // returns their paths. When a check fails nothing is renamed. When a rename fails, the files
    // not yet in place are removed and the error says which results were replaced and which not.
    std::vector<std::filesystem::path> commit();

private:
    struct FileId {
        std::uintmax_t device;
        std::uintmax_t inode;
        bool operator==(const FileId&) const = default;
    };
    struct Input {
        std::filesystem::path path;
        FileId id;
    };

    std::vector<std::filesystem::path> placeAll();
    // Removes what is not in place, and the folders made when nothing is.
    void abandon() noexcept;
    void requireReplaceable(const std::filesystem::path& target) const;
    static std::vector<Input> identify(const std::vector<std::filesystem::path>& inputs);

    std::filesystem::path dir_;
    std::vector<std::string> names_;
    std::vector<Input> inputs_;
    std::vector<std::filesystem::path> madeDirs_; // deepest first
    std::vector<StagedFile> files_;
};

} // namespace render
