#pragma once

// The LV2 form of the product. Its URIs stay as they are once published:
// hosts find saved instances by them.
#include "kit/lv2_turtle/Bundle.h"

namespace qop {

inline constexpr const char* pumoLv2Uri = "urn:io.qe4:pumo";
inline constexpr const char* pumoLv2UiUri = "urn:io.qe4:pumo:ui";

extern const kit::lv2::Bundle pumoLv2Bundle;

} // namespace qop
