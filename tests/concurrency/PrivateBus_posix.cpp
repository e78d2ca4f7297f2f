#include "tests/concurrency/PrivateBus.h"

#include <sys/mman.h>
#include <unistd.h>

namespace racetest {

// POSIX shared memory stays until unlinked.
void removeBusObject(const std::string& busName) {
    ::shm_unlink(("/" + busName + std::string(qop::busLayoutSuffix) + "." + std::to_string(::getuid())).c_str());
}

unsigned long processId() {
    return static_cast<unsigned long>(::getpid());
}

} // namespace racetest
