/*
 * Gives a plug-in under test a CLAP host and an output event list that do little more than count.
 * Both C structs carry a pointer to their own C++ object, in host_data and in ctx, and the free
 * functions cast it back to reach the counters.
 */
#include "tests/realtime/QuietHost.h"

#include <cstring>

namespace rtproof {

namespace {

QuietHost& of(const clap_host_t* host) {
    return *static_cast<QuietHost*>(host->host_data);
}

constexpr clap_host_params_t quietParams{
    [](const clap_host_t* host, clap_param_rescan_flags) { ++of(host).rescans; },
    [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
    [](const clap_host_t* host) { ++of(host).flushRequests; },
};

const void* quietExtension(const clap_host_t*, const char* id) {
    return id && std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &quietParams : nullptr;
}

bool countPush(const clap_output_events_t* list, const clap_event_header_t* event) {
    auto& self = *static_cast<CountingOutputEvents*>(list->ctx);
    // Type numbers have meaning only within their event space, so an event of a foreign space,
    // like a null one, counts under others.
    const bool core = event && event->space_id == CLAP_CORE_EVENT_SPACE_ID;
    if (core && event->type == CLAP_EVENT_PARAM_VALUE)
        ++self.values;
    else if (core && event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
        ++self.gestureBegins;
    else if (core && event->type == CLAP_EVENT_PARAM_GESTURE_END)
        ++self.gestureEnds;
    else
        ++self.others;
    return true;
}

} // namespace

QuietHost::QuietHost()
    : host_{CLAP_VERSION,
            this,
            "rt-proof",
            "Pumo",
            "",
            "1.0.0",
            quietExtension,
            [](const clap_host_t* host) { ++of(host).restartRequests; },
            [](const clap_host_t*) {},
            [](const clap_host_t*) {}} {}

// The list points back at this object, so a copied list would count into the old one.
CountingOutputEvents::CountingOutputEvents() : list_{this, countPush} {}

} // namespace rtproof
