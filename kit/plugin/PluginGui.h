#pragma once

#include "kit/core/Clap.h"

namespace kit {

// The CLAP gui and timer-support tables of kit::Plugin (PluginGui.cpp).
const clap_plugin_gui* guiExtension();
const clap_plugin_timer_support* timerExtension();

} // namespace kit
