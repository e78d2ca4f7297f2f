// The plug-in object behind its CLAP callbacks, for the fuzzers of what the
// framework does with texts: the project state and the value texts.
#include "fuzz/PluginSession.h"

#include "products/pumo/tables/PumoDescriptor.h"

namespace fuzz {

namespace {

const void* CLAP_ABI noExtension(const clap_host*, const char*) {
    return nullptr;
}
void CLAP_ABI ignoreRequest(const clap_host*) {}

} // namespace

PluginSession::PluginSession(double sampleRate)
    : host_{CLAP_VERSION, nullptr,       "pumo fuzzer", "",           "", "1",
            noExtension,  ignoreRequest, ignoreRequest, ignoreRequest},
      pumo_(std::make_unique<qop::Pumo>(&host_, &qop::pumoDescriptor)), plugin_(pumo_->clapPlugin()) {
    plugin_->init(plugin_);
    plugin_->activate(plugin_, sampleRate, 1, 4096);
    plugin_->start_processing(plugin_);
}

PluginSession::~PluginSession() {
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);
}

} // namespace fuzz
