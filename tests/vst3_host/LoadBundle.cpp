// Loads a VST3 bundle as a VST3 host does and makes its first class:
//   vst3-load BUNDLE
// prints the class's name, version and id, and exits 0 once an instance of
// it was made, initialised and released.
#include "tests/vst3_host/Vst3Host.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BUNDLE\n", argv[0]);
        return 2;
    }
    try {
        const vst3test::Module module(argv[1]);
        auto** factory = module.factoryAs<v3_plugin_factory_2>(v3_plugin_factory_2_iid);
        v3_class_info_2 info{};
        if (!factory || v3_cpp_obj(factory)->get_class_info_2(factory, 0, &info) != V3_OK)
            throw std::runtime_error("no class info");
        vst3test::release(factory);
        { const vst3test::Plugin plugin(module); }
        std::printf("class: %s\nversion: %s\nsubcategories: %s\nid:", info.name, info.version, info.sub_categories);
        for (const std::uint8_t byte : info.class_id)
            std::printf(" %02X", byte);
        std::printf("\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
}
