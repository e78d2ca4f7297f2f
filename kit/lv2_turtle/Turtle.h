#pragma once

// The Turtle of an LV2 bundle, written from the product's Bundle record:
// the manifest, and the plug-in's description with its ports and editor.
#include "kit/lv2_turtle/Bundle.h"

#include <string>
#include <string_view>

namespace kit::lv2 {

// binary and turtle are file names inside the bundle.
std::string manifestTurtle(const Bundle& bundle, std::string_view binary, std::string_view turtle);
std::string pluginTurtle(const Bundle& bundle);

} // namespace kit::lv2
