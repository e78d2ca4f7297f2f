#pragma once

#include <optional>
#include <string>

namespace render {

// While it lives, the instances created find their duck bus (KIT_BUS) under a name that no
// other process uses, so that a render neither hears nor drives the instances in a DAW.
// When it goes, the bus's shared memory goes with it, and KIT_BUS is as it was before.
class PrivateBus {
public:
    PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus();

    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace render
