#pragma once

#include "tools/render/PrivateBus.h"
#include "tools/render/RenderHost.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/SessionInput.h"

#include <functional>
#include <string>
#include <vector>

namespace render {

// A session as a DAW would hold it: Pumo in Send mode on letter A on the kick, and Pumo in
// Duck mode listening to A on each other track. The kick also reaches each Duck instance's
// sidechain input, so that source=sidechain follows it too.
class RenderSession {
public:
    // The instances meet on a private bus and see the given host; throws UsageError for a module
    // that is not a Pumo this tool knows.
    RenderSession(const tools::ClapModule& module, std::size_t duckCount, clap_host_t host = renderHost());

    // Reads each value with the plug-in's text_to_value; throws UsageError for one it cannot read.
    void applyToDucks(std::span<const ParamSetting> settings);
    // The applied settings as the plug-in shows them, e.g. "depth -18.0 dB, release 1.50 s".
    std::string duckSettingsText() const;

    const std::string& busName() const { return bus_.name(); }

    // Each block played, the tracks that went in and what came out, valid for its first frames.
    using BlockHandler =
        std::function<void(const SessionTracks& input, const SessionTracks& output, std::size_t frames)>;

    // Once per session: start, then play the input to its end, block by block.
    void render(SessionInput& input, int sampleRate, const BlockHandler& played);

    // Block by block, for a player of its own: start once, then play blocks in any order. Each
    // block goes through the kick's instance first, then through each Duck instance; the routing
    // and the applied settings come with the first block.
    void start(int sampleRate);
    // count frames (at most blockFrames) from the start of each input track, with one track per
    // Duck instance, into the start of each output track.
    void playBlock(const SessionTracks& input, std::uint32_t count, SessionTracks& output);

    // The Duck instance of one track, e.g. for its editor.
    const clap_plugin_t* duckPlugin(std::size_t track) const { return duckers_.at(track).clapPlugin(); }

private:
    struct AppliedSetting {
        ParamKey param;
        double value;
    };

    void requireKnownParams() const;
    std::vector<ParamValue> duckStartValues() const;

    PrivateBus bus_; // first in, last out: it outlives every instance on it
    clap_host_t host_;
    PluginInstance sender_;
    std::vector<PluginInstance> duckers_;
    std::vector<AppliedSetting> duckSettings_;
    std::vector<ParamValue> duckStart_;
    bool startValuesDue_ = false;
    std::int64_t steadyTime_ = 0; // frames played so far
};

} // namespace render
