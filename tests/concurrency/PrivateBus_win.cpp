/*
 * Tells test processes apart by their Windows process ID.
 */
#include "tests/concurrency/PrivateBus.h"

#include <windows.h>

namespace racetest {

unsigned long processId() {
    return GetCurrentProcessId();
}

} // namespace racetest
