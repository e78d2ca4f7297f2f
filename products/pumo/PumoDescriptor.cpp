/*
 * Defines the constant descriptor by which a CLAP host identifies and lists the plugin.
 */
#include "products/pumo/PumoDescriptor.h"

namespace qop {

namespace {
// The nullptr ends the list; CLAP passes no count.
const char* pumoFeatures[] = {"audio-effect", "compressor", "stereo", nullptr};
} // namespace

const clap_plugin_descriptor pumoDescriptor{
    declaredClapVersion,
    pumoId.data(),
    "Pumo",
    "Melvo",
    "https://melvo.example/pumo",
    "",
    "",
    "1.0.0",
    "Ducks a track when the kick hits, or sends the kick",
    pumoFeatures,
};

} // namespace qop
