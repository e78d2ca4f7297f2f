/*
 * Drives the plug-in through its CLAP function tables, as a host would. The constructor brings it
 * to the processing state, process and flush then pass the test's buffers and events on, and the
 * destructor steps back out.
 */
#include "tests/concurrency/RaceHost.h"
#include "products/pumo/tables/PumoDescriptor.h"

namespace racetest {

namespace {} // namespace

// The parameter extension is fetched through plugin_, so plugin_ must stay declared before
// params_.
ActivePumo::ActivePumo()
    : pumo_(host_.clapHost(), &qop::pumoDescriptor), plugin_(pumo_.clapPlugin()),
      params_(static_cast<const clap_plugin_params*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS))) {
    plugin_->init(plugin_);
    plugin_->activate(plugin_, 48000.0, 1, 4096);
    plugin_->start_processing(plugin_);
}

// Undoes the constructor's steps in reverse: processing stops before deactivation.
ActivePumo::~ActivePumo() {
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);
}

void ActivePumo::process(testhost::ProcessBuffers& buffers, const testhost::InputEvents& in,
                         testhost::OutputEvents& out) {
    clap_process process{};
    // In CLAP, -1 means that the host offers no steady clock.
    process.steady_time = -1;
    process.frames_count = buffers.frames();
    process.audio_inputs = buffers.inputPorts().data();
    process.audio_inputs_count = static_cast<std::uint32_t>(buffers.inputPorts().size());
    process.audio_outputs = buffers.outputPorts().data();
    process.audio_outputs_count = static_cast<std::uint32_t>(buffers.outputPorts().size());
    process.in_events = in.clapEvents();
    process.out_events = out.clapEvents();
    plugin_->process(plugin_, &process);
}

void ActivePumo::flush(const testhost::InputEvents& in, testhost::OutputEvents& out) {
    params_->flush(plugin_, in.clapEvents(), out.clapEvents());
}

} // namespace racetest
