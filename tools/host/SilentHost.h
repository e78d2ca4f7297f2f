#pragma once

#include "kit/core/Clap.h"

namespace tools {

// A host that offers no extension and ignores every request: what every
// plug-in must cope with, and all an offline tool needs.
inline clap_host_t silentHost(const char* name) {
    clap_host_t host{};
    host.clap_version = CLAP_VERSION;
    host.name = name;
    host.vendor = "Pumo";
    host.url = "";
    host.version = "1.0.0";
    host.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
    host.request_restart = [](const clap_host_t*) {};
    host.request_process = [](const clap_host_t*) {};
    host.request_callback = [](const clap_host_t*) {};
    return host;
}

} // namespace tools
