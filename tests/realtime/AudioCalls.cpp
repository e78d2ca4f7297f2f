/*
 * Forwards host calls to a CLAP plug-in, each under an AudioCallback that lives until the plug-in
 * returns, so its allocations and locks are counted for the calling thread. The tallies rise
 * before the call, whatever its outcome.
 */
#include "tests/realtime/AudioCalls.h"

#include "tests/realtime/AudioCallback.h"

#include <stdexcept>

namespace rtproof {

namespace {

const clap_plugin_params_t& paramsOf(const clap_plugin_t& plugin) {
    const auto* params = static_cast<const clap_plugin_params_t*>(plugin.get_extension(&plugin, CLAP_EXT_PARAMS));
    if (!params)
        throw std::logic_error("the plug-in offers no clap.params");
    return *params;
}

} // namespace

// The params extension is fetched here, outside a callback stretch, so the lookup adds nothing to
// the counts. The plug-in is held by reference and must outlive this object.
AudioCalls::AudioCalls(const clap_plugin_t& plugin) : plugin_(plugin), params_(paramsOf(plugin)) {}

clap_process_status AudioCalls::process(const clap_process_t& context) {
    ++processCalls;
    frames += context.frames_count;
    const AudioCallback callback;
    return plugin_.process(&plugin_, &context);
}

void AudioCalls::flush(const clap_input_events_t& in, const clap_output_events_t& out) {
    ++flushes;
    const AudioCallback callback;
    params_.flush(&plugin_, &in, &out);
}

void AudioCalls::reset() {
    ++resets;
    const AudioCallback callback;
    plugin_.reset(&plugin_);
}

bool AudioCalls::startProcessing() {
    const AudioCallback callback;
    return plugin_.start_processing(&plugin_);
}

void AudioCalls::stopProcessing() {
    const AudioCallback callback;
    plugin_.stop_processing(&plugin_);
}

} // namespace rtproof
