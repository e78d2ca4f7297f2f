/*
 * Tells test processes apart by their POSIX process ID.
 */
#include "tests/concurrency/PrivateBus.h"

#include <unistd.h>

namespace racetest {

unsigned long processId() {
    return static_cast<unsigned long>(::getpid());
}

} // namespace racetest
