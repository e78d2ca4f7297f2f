#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace render {

// The results of a run, written under temporary names and renamed into place only once
// all of them are written, so that a run that fails leaves the folder as it found it.
class StagedOutput {
public:
    using Writer = std::function<void(const std::filesystem::path&)>;

    explicit StagedOutput(std::filesystem::path dir) : dir_(std::move(dir)) {}

    void add(std::string name, Writer write);

    // Creates the folder when needed and returns the paths written; when a write throws,
    // removes what it wrote (and the folder, if it made it) and rethrows.
    std::vector<std::filesystem::path> commit() const;

private:
    struct Pending {
        std::string name;
        Writer write;
    };

    std::filesystem::path temporaryPath(const Pending& file) const;

    std::filesystem::path dir_;
    std::vector<Pending> files_;
};

} // namespace render
