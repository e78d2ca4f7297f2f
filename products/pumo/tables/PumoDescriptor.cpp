/*
 * Defines the static plug-in record that hosts read, with its feature list.
 */
#include "products/pumo/tables/PumoDescriptor.h"

namespace qop {

namespace {
// CLAP hosts read up to the null pointer, so it must stay last.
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
    PUMO_VERSION,
    "Ducks a track when the kick hits, or sends the kick",
    pumoFeatures,
};

} // namespace qop
