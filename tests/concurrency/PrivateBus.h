#pragma once

// A duck bus mapping under a name of this test process alone, and what the
// system keeps of it removed when done.
#include "products/pumo/bus/DuckBusMapping.h"

#include <string>

namespace racetest {

// Platform part (PrivateBus_posix.cpp, PrivateBus_win.cpp).
unsigned long processId();

class PrivateBus {
public:
    PrivateBus() : name_("pumo-race-" + std::to_string(processId())), mapping_(qop::BusMapping::open(name_)) {}
    ~PrivateBus() { qop::removeBusObject(name_); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    qop::BusMapping& mapping() { return mapping_; }

private:
    std::string name_;
    qop::BusMapping mapping_;
};

} // namespace racetest
