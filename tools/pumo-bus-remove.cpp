// pumo-bus-remove NAME...: removes what the system keeps of each named duck
// bus once no instance maps it, for scripts that run programs on a bus of
// their own.
#include "products/pumo/bus/DuckBusMapping.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: pumo-bus-remove NAME...\n", stderr);
        return 2;
    }
    for (int i = 1; i < argc; ++i)
        qop::removeBusObject(argv[i]);
    return 0;
}
