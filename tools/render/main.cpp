// Renders audio files (or a built-in demo) through Pumo as a small session of a Send
// instance on the kick and a Duck instance on each other track; see --help.
#include "tools/render/RenderRun.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args == std::vector<std::string>{"--version"}) {
        std::cout << "pumo-render " << PUMO_VERSION << "\n";
        return 0;
    }
    return render::runPumoRender(args, PUMO_DEFAULT_PLUGIN, {std::cout, std::cerr, isatty(STDERR_FILENO) == 1});
}
