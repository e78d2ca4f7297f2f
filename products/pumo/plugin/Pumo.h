/*
 * Adapts the ducking engine to the kit's plug-in interface. Audio calls go straight to engine_,
 * which reads its parameters from the base's store, while the editor calls are answered in the
 * source file.
 */
#pragma once

#include "kit/plugin/Plugin.h"
#include "products/pumo/engine/DuckEngine.h"

#include <string_view>

namespace qop {

// The ducker as a kit::Plugin: the engine, fed by the plug-in's parameters,
// and the editor's view of it.
class Pumo final : public kit::Plugin {
public:
    Pumo(const clap_host* host, const clap_plugin_descriptor* descriptor);

    void activate(double sampleRate) override { engine_.activate(sampleRate, maxFrames()); }
    void reset() override { engine_.reset(); }
    void settleSmoothing() override { engine_.settleSmoothing(); }
    void process(kit::ProcessBlock& block) override { engine_.process(block); }
    kit::EditorSize editorSize() const override;
    void buildView(kit::ui::View& view) override;
    int viewVariant() const override;
    std::string_view description() const override { return pumoDescription; }
    bool hasSidechain() const override { return true; }
    // Takes the same maxFrames() as activate, so the delay reported and the delay prepared start
    // from one block size.
    std::uint32_t latencySamples() const override { return engine_.latencySamples(maxFrames()); }

    DuckEngine& engine() { return engine_; }
    const DuckEngine& engine() const { return engine_; }

private:
    // Refers to the base's parameter store, so it belongs in the derived class, where it is
    // destroyed before the base.
    DuckEngine engine_;
};

} // namespace qop
