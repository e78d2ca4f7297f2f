/*
 * Hands the parameter table, theme and logo to the plugin base, and copies both input channels to
 * the outputs unchanged.
 */
#include "products/pumo/Pumo.h"

#include "products/pumo/PumoParams.h"

#include <cstring>

namespace qop {

Pumo::Pumo(const clap_host* host, const clap_plugin_descriptor* descriptor)
    : kit::Plugin(host, descriptor, pumoParams) {
    setTheme(kit::ui::findTheme("duck"));
    setLogoGlyph(pumoLogo);
}

void Pumo::activate(double) {}

void Pumo::process(kit::ProcessBlock& block) {
    // In-place hosts hand the same memory in and out.
    std::memmove(block.outL, block.inL, block.frames * sizeof(float));
    std::memmove(block.outR, block.inR, block.frames * sizeof(float));
}

// buildView branches on the same parameter, so the variant number tells apart the layouts it
// builds.
int Pumo::viewVariant() const { return static_cast<int>(params().get(Mode)); }

std::string_view Pumo::description() const { return pumoDescription; }

} // namespace qop
