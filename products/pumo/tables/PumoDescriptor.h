#pragma once

// The product's descriptor, shared by its CLAP and LV2 forms.
#include "kit/core/Clap.h"

#include <string_view>

namespace qop {

inline constexpr clap_version declaredClapVersion{1, 2, 6};
inline constexpr std::string_view pumoId = "io.qe4.pumo";

extern const clap_plugin_descriptor pumoDescriptor;

} // namespace qop
