// Holds modules as a running host does while they are installed again. Each
// module is opened as hosts open it (dlopen, then its CLAP entry initialised,
// or its lv2_descriptor called) and its whole file mapped besides. Each line on
// standard input calls into every module again and reads every page of their
// files: the answer is "same" while each reads as it did when loaded, else
// "changed PATH". End of input ends it.
// A module written over in place shows through the mapping, and once the file
// is shorter its pages are cut off (SIGBUS), as the host's own are; a module
// replaced by a new file leaves the old one as it was.
//   module_holder MODULE...
#include "tools/host/ModuleLoader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Lv2DescriptorFunction = const void* (*)(std::uint32_t index);

// A read-only view of a whole file, shared: it sees whatever is written into the file.
class FileMapping {
public:
    explicit FileMapping(const std::filesystem::path& path) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            throw std::runtime_error("cannot open " + path.string());
        }
        struct stat status {};
        void* address = MAP_FAILED;
        if (::fstat(descriptor, &status) == 0 && status.st_size > 0) {
            size_ = static_cast<std::size_t>(status.st_size);
            address = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, descriptor, 0);
        }
        ::close(descriptor);
        if (address == MAP_FAILED) {
            throw std::runtime_error("cannot map " + path.string());
        }
        address_ = std::unique_ptr<void, Unmap>(address, Unmap{size_});
    }

    std::span<const std::byte> bytes() const { return {static_cast<const std::byte*>(address_.get()), size_}; }

private:
    struct Unmap {
        std::size_t size;
        void operator()(void* address) const noexcept { ::munmap(address, size); }
    };

    std::size_t size_ = 0;
    std::unique_ptr<void, Unmap> address_{nullptr, Unmap{0}};
};

class HeldModule {
public:
    explicit HeldModule(const std::filesystem::path& path)
        : path_(path), mapping_(path), bytesWhenLoaded_(mapping_.bytes().begin(), mapping_.bytes().end()) {
        tools::Loaded<tools::ModuleLoader> library = tools::ModuleLoader::open(path);
        if (!library.value) {
            throw std::runtime_error("cannot open " + path.string() + ": " + library.error);
        }
        if (library.value->findSymbol("clap_entry") != nullptr) {
            tools::Loaded<tools::ClapModule> clap = tools::ClapModule::load(path);
            if (!clap.value) {
                throw std::runtime_error(clap.error);
            }
            clap_ = std::move(clap.value);
        } else {
            lv2Descriptor_ = reinterpret_cast<Lv2DescriptorFunction>(library.value->findSymbol("lv2_descriptor"));
            if (lv2Descriptor_ == nullptr) {
                throw std::runtime_error(path.string() + " is neither a CLAP nor an LV2 module");
            }
            library_ = std::move(library.value);
        }
        callIn();
    }

    const std::filesystem::path& path() const { return path_; }

    // Calls into the module; then whether its file still reads as it did when it was loaded.
    bool callInAndCompare() const {
        callIn();
        return std::ranges::equal(mapping_.bytes(), bytesWhenLoaded_);
    }

private:
    void callIn() const {
        const bool answered =
            clap_ ? clap_->entry().get_factory(CLAP_PLUGIN_FACTORY_ID) != nullptr : lv2Descriptor_(0) != nullptr;
        if (!answered) {
            throw std::runtime_error(path_.string() + " offers no plug-in");
        }
    }

    std::filesystem::path path_;
    std::optional<tools::ClapModule> clap_;
    std::optional<tools::ModuleLoader> library_;
    Lv2DescriptorFunction lv2Descriptor_ = nullptr;
    FileMapping mapping_;
    std::vector<std::byte> bytesWhenLoaded_;
};

} // namespace

int main(int argc, char** argv) {
    try {
        std::vector<HeldModule> modules;
        for (int index = 1; index < argc; ++index) {
            modules.emplace_back(argv[index]);
        }
        std::cout << "holding " << modules.size() << std::endl;
        for (std::string request; std::getline(std::cin, request);) {
            const auto changed =
                std::ranges::find_if(modules, [](const HeldModule& module) { return !module.callInAndCompare(); });
            std::cout << (changed == modules.end() ? "same" : "changed " + changed->path().string()) << std::endl;
        }
    } catch (const std::exception& error) {
        std::cerr << "module_holder: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
