#pragma once

// What an LV2 bundle says about a product: its URIs, its descriptor and its
// parameter table. The bundle's Turtle is written from this, and the glue
// reads the same record, so the two cannot disagree.
#include "kit/core/Clap.h"
#include "kit/core/ParamInfo.h"

#include <span>
#include <string_view>

namespace kit::lv2 {

struct Bundle {
    const char* pluginUri;
    const char* uiUri;
    const clap_plugin_descriptor* descriptor; // name, vendor, url, version, description
    std::span<const ParamInfo> params;
    std::string_view pluginClass; // an lv2: class below lv2:Plugin, e.g. "CompressorPlugin"
};

// The key of the state text in the host's store (one value, an atom:String).
inline constexpr const char* stateTextKey = "urn:io.qe4:kit:state-text";

} // namespace kit::lv2
