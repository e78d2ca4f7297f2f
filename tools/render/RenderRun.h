#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string>

namespace render {

struct Console {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal;
};

// The whole of pumo-render: the arguments after the program name in, the exit status out
// (0 done, 1 render failed, 2 bad command line or input).
int runPumoRender(std::span<const std::string> args, const std::filesystem::path& defaultPlugin,
                  const Console& console);

} // namespace render
