#pragma once

// A folder of the test's own under the system's temporary folder; it goes
// with everything in it when the test ends.
#include "tests/host/Environment.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace testhost {

class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string_view purpose) {
        static int serial = 0;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        do {
            path_ = base / ("pumo-" + std::string(purpose) + "-" + std::to_string(processId()) + "-" +
                            std::to_string(serial++));
        } while (!std::filesystem::create_directory(path_));
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace testhost
