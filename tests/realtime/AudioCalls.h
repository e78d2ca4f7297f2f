#pragma once

// The calls a host makes on its audio thread, each one inside an
// AudioCallback stretch: process, params flush while active, reset, and
// start and stop processing. Counts what it made.
#include "kit/core/Clap.h"

#include <cstdint>

namespace rtproof {

class AudioCalls {
public:
    explicit AudioCalls(const clap_plugin_t& plugin);

    clap_process_status process(const clap_process_t& context);
    void flush(const clap_input_events_t& in, const clap_output_events_t& out);
    void reset();
    bool startProcessing();
    void stopProcessing();

    std::uint64_t processCalls = 0;
    std::uint64_t frames = 0;
    std::uint64_t flushes = 0;
    std::uint64_t resets = 0;

private:
    const clap_plugin_t& plugin_;
    const clap_plugin_params_t& params_;
};

} // namespace rtproof
