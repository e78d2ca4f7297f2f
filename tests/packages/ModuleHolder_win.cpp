// Holds CLAP modules as a running host does while an installer replaces or
// removes them: each is loaded (LoadLibrary) and its entry initialised. Each
// line on standard input calls into every module again and answers "same";
// end of input ends it. Windows keeps a loaded module's file from being
// written or deleted, so the installer meets what it meets in a user's host.
//   module_holder MODULE...
#include "tools/host/ModuleLoader.h"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    try {
        std::vector<tools::ClapModule> modules;
        for (int index = 1; index < argc; ++index) {
            tools::Loaded<tools::ClapModule> module = tools::ClapModule::load(argv[index]);
            if (!module.value) {
                throw std::runtime_error(module.error);
            }
            modules.push_back(std::move(*module.value));
        }
        std::cout << "holding " << modules.size() << std::endl;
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
