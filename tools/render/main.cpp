// Renders audio files (or a built-in demo) through Pumo as a small session of a Send
// instance on the kick and a Duck instance on each other track; see --help.
#include "tools/render/RenderRun.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Installed, the module lies where the packages put it beside this program
// (the .deb's /usr/bin and /usr/lib/clap, the archive's bin/ below it); a
// program of the build takes the module built with it.
fs::path defaultPlugin() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (const char* relative : std::array{PUMO_INSTALLED_PLUGIN, PUMO_ARCHIVE_PLUGIN}) {
            const fs::path installed = program.parent_path() / relative;
            if (fs::is_regular_file(installed, error))
                return installed.lexically_normal();
        }
    }
    return PUMO_DEFAULT_PLUGIN;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args == std::vector<std::string>{"--version"}) {
        std::cout << "pumo-render " << PUMO_VERSION << "\n";
        return 0;
    }
    return render::runPumoRender(args, defaultPlugin(), {std::cout, std::cerr, isatty(STDERR_FILENO) == 1});
}
