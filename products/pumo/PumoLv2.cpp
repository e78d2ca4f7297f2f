/*
 * Ties the LV2 URIs to the same descriptor and parameter table that the CLAP form uses.
 */
#include "products/pumo/PumoLv2.h"

#include "products/pumo/PumoDescriptor.h"
#include "products/pumo/PumoParams.h"

namespace qop {

const kit::lv2::Bundle pumoLv2Bundle{pumoLv2Uri, pumoLv2UiUri, &pumoDescriptor, pumoParams, "CompressorPlugin"};

} // namespace qop
