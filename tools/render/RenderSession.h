#pragma once

#include "tools/render/PrivateBus.h"
#include "tools/render/RenderHost.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/Signal.h"

#include <functional>
#include <string>
#include <vector>

namespace render {

// The tracks of one render, all of one length.
struct SessionTracks {
    StereoSignal send;
    std::vector<StereoSignal> ducks;
};

// A session as a DAW would hold it: Pumo in Send mode on letter A on the kick, and Pumo in
// Duck mode listening to A on each other track. The kick also reaches each Duck instance's
// sidechain input, so that source=sidechain follows it too.
class RenderSession {
public:
    // The instances meet on a private bus; throws UsageError for a module that is not a Pumo this tool knows.
    RenderSession(const tools::ClapModule& module, std::size_t duckCount);

    // Reads each value with the plug-in's text_to_value; throws UsageError for one it cannot read.
    void applyToDucks(std::span<const ParamSetting> settings);
    // The applied settings as the plug-in shows them, e.g. "depth -18.0 dB, release 1.50 s".
    std::string duckSettingsText() const;

    const std::string& busName() const { return bus_.name(); }

    // Once per session. Block by block, the kick's block first, then each ducked track's same
    // block; progress gets the share done so far.
    SessionTracks render(const SessionTracks& input, int sampleRate, const std::function<void(double)>& progress);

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
};

} // namespace render
