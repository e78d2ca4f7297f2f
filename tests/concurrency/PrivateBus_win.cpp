#include "tests/concurrency/PrivateBus.h"

#include <windows.h>

namespace racetest {

// A Windows section goes by itself with its last handle.
void removeBusObject(const std::string&) {}

unsigned long processId() {
    return GetCurrentProcessId();
}

} // namespace racetest
