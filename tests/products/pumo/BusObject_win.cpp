#include "tests/products/pumo/UniqueBus.h"

namespace pumotest {

// The section went with the last view of it.
void removeBusObject(const std::string&) {}

} // namespace pumotest
