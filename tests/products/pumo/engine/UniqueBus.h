#pragma once

// A duck bus of the test's own: while it lives, instances created find their
// bus under a name nothing else uses (KIT_BUS), so a test neither hears nor
// drives a DAW's instances or another test's. Its shared memory goes with it.
#include "products/pumo/bus/DuckBusMapping.h"
#include "tests/host/Environment.h"

#include <string>
#include <string_view>

namespace pumotest {

// "pumo-<purpose>-<process id>-<serial>": unique among the tests running at once.
inline std::string uniqueBusName(std::string_view purpose) {
    static int serial = 0;
    return "pumo-" + std::string(purpose) + "-" + std::to_string(testhost::processId()) + "-" +
           std::to_string(serial++);
}

class UniqueBus {
public:
    explicit UniqueBus(std::string_view purpose) : name_(uniqueBusName(purpose)), variable_("KIT_BUS", name_) {}
    ~UniqueBus() { qop::removeBusObject(name_); }
    UniqueBus(const UniqueBus&) = delete;
    UniqueBus& operator=(const UniqueBus&) = delete;

    const std::string& name() const { return name_; }

private:
    std::string name_;
    testhost::ScopedVariable variable_;
};

} // namespace pumotest
