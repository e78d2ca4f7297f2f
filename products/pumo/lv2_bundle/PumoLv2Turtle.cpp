// Writes the LV2 bundle's Turtle from the product's bundle record, at build time:
//   pumo-lv2-turtle BUNDLE_DIR BINARY TURTLE
// writes BUNDLE_DIR/manifest.ttl and BUNDLE_DIR/TURTLE for the module file BINARY.
#include "kit/lv2_turtle/Turtle.h"
#include "products/pumo/lv2_bundle/PumoLv2.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file.flush());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s BUNDLE_DIR BINARY TURTLE\n", argv[0]);
        return 2;
    }
    const std::filesystem::path bundle = argv[1];
    std::error_code error;
    std::filesystem::create_directories(bundle, error);
    const bool written =
        writeFile(bundle / "manifest.ttl", kit::lv2::manifestTurtle(qop::pumoLv2Bundle, argv[2], argv[3])) &&
        writeFile(bundle / argv[3], kit::lv2::pluginTurtle(qop::pumoLv2Bundle));
    if (!written) {
        std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
