#include "products/pumo/DuckBusMapping.h"
#include "tests/products/pumo/UniqueBus.h"

#include <sys/mman.h>
#include <unistd.h>

namespace pumotest {

// The module names the object after the bus and the user.
void removeBusObject(const std::string& busName) {
    ::shm_unlink(("/" + busName + std::string(qop::busLayoutSuffix) + "." + std::to_string(::getuid())).c_str());
}

} // namespace pumotest
