#pragma once

#include "products/pumo/plugin/Pumo.h"

#include <memory>

namespace fuzz {

// One qop::Pumo, made, activated and started as a host does, then used
// through its CLAP callbacks and its state and text operations.
class PluginSession {
public:
    explicit PluginSession(double sampleRate);
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    qop::Pumo& pumo() { return *pumo_; }

private:
    clap_host host_;
    std::unique_ptr<qop::Pumo> pumo_;
    const clap_plugin* plugin_;
};

} // namespace fuzz
