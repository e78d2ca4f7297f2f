#include "tools/render/StagedOutput.h"

#include <unistd.h>

namespace render {

void StagedOutput::add(std::string name, Writer write) {
    files_.push_back({std::move(name), std::move(write)});
}

// Hidden, and named after this process, so that two runs into one folder do not meet.
std::filesystem::path StagedOutput::temporaryPath(const Pending& file) const {
    return dir_ / ("." + file.name + "." + std::to_string(getpid()) + ".partial");
}

std::vector<std::filesystem::path> StagedOutput::commit() const {
    const bool madeDir = std::filesystem::create_directories(dir_);
    std::vector<std::filesystem::path> written;
    try {
        for (const Pending& file : files_) {
            written.push_back(temporaryPath(file));
            file.write(written.back());
        }
    } catch (...) {
        std::error_code ignored;
        for (const std::filesystem::path& path : written) {
            std::filesystem::remove(path, ignored);
        }
        if (madeDir) {
            std::filesystem::remove(dir_, ignored);
        }
        throw;
    }
    std::vector<std::filesystem::path> finished;
    for (const Pending& file : files_) {
        finished.push_back(dir_ / file.name);
        std::filesystem::rename(temporaryPath(file), finished.back());
    }
    return finished;
}

} // namespace render
