// Holds CLAP modules as a running program does while an installer replaces or
// removes them. Each line on standard input calls into every loaded module
// again and answers "same"; end of input ends it.
//   module_holder MODULE...        loads each module (LoadLibrary) and
//                                  initialises its entry, as a host does:
//                                  Windows then lets no one write or delete it
//   module_holder --open FILE...   opens each file for reading, sharing
//                                  reading and writing but not deleting
#include "tools/host/ModuleLoader.h"

#include <windows.h>

#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using HeldFile = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

HeldFile openWithoutSharingDeletion(const char* path) {
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error(std::string("cannot open ") + path);
    }
    return HeldFile(handle);
}

tools::ClapModule load(const char* path) {
    tools::Loaded<tools::ClapModule> module = tools::ClapModule::load(path);
    if (!module.value) {
        throw std::runtime_error(module.error);
    }
    return std::move(*module.value);
}

} // namespace

int main(int argc, char** argv) {
    try {
        const bool openOnly = argc > 1 && std::string_view(argv[1]) == "--open";
        std::vector<tools::ClapModule> modules;
        std::vector<HeldFile> files;
        for (int index = openOnly ? 2 : 1; index < argc; ++index) {
            if (openOnly) {
                files.push_back(openWithoutSharingDeletion(argv[index]));
            } else {
                modules.push_back(load(argv[index]));
            }
        }
        std::cout << "holding " << modules.size() + files.size() << std::endl;
        for (std::string request; std::getline(std::cin, request);) {
            for (const tools::ClapModule& module : modules) {
                if (module.entry().get_factory(CLAP_PLUGIN_FACTORY_ID) == nullptr) {
                    throw std::runtime_error("a module offers no plug-in factory");
                }
            }
            std::cout << "same" << std::endl;
        }
    } catch (const std::exception& error) {
        std::cerr << "module_holder: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
