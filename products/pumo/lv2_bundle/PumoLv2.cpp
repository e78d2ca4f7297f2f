/*
 * Gathers the URIs, descriptor and parameter table into the record the LV2 code reads.
 */
#include "products/pumo/lv2_bundle/PumoLv2.h"

#include "products/pumo/tables/PumoDescriptor.h"
#include "products/pumo/tables/PumoParams.h"

namespace qop {

const kit::lv2::Bundle pumoLv2Bundle{pumoLv2Uri, pumoLv2UiUri, &pumoDescriptor, pumoParams, "CompressorPlugin"};

} // namespace qop
