#pragma once

#include "kit/core/Plugin.h"

namespace qop {

// The ducker: a kit::Plugin with its parameter table, theme and logo.
class Pumo final : public kit::Plugin {
public:
    Pumo(const clap_host* host, const clap_plugin_descriptor* descriptor);

    void activate(double sampleRate) override;
    void process(kit::ProcessBlock& block) override;
    kit::EditorSize editorSize() const override { return {528.0f, 640.0f}; }
    int viewVariant() const override;
    std::string_view description() const override;
    bool hasSidechain() const override { return true; }
};

} // namespace qop
