#pragma once

// The host's timeline from LV2 time:Position objects on the time port, kept
// between them as it moves on, as the CLAP transport of each block.
#include "kit/core/Clap.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>

namespace kit::lv2 {

class TimePosition {
public:
    TimePosition(const LV2_URID_Map& map, double sampleRate);

    // Audio thread: the positions of a block's sequence (null: none), then
    // the transport at its first frame, if the host ever told one.
    void read(const LV2_Atom_Sequence* sequence);
    const clap_event_transport* transport() const { return known_ ? &transport_ : nullptr; }
    // After the block: the timeline moves on by its frames while it rolls.
    void advance(std::uint32_t frames);

private:
    void readPosition(const LV2_Atom_Object_Body& body, std::uint32_t size, std::int64_t eventTime);
    void fillTransport();

    struct Urids {
        LV2_URID object;
        LV2_URID blank;
        LV2_URID position;
        LV2_URID frame;
        LV2_URID speed;
        LV2_URID bar;
        LV2_URID barBeat;
        LV2_URID beatsPerBar;
        LV2_URID beatUnit;
        LV2_URID beatsPerMinute;
        LV2_URID atomLong;
        LV2_URID atomInt;
        LV2_URID atomFloat;
        LV2_URID atomDouble;
    };

    Urids urids_;
    double sampleRate_;
    bool known_ = false;
    double frame_ = 0.0; // at the block's first frame
    double speed_ = 0.0;
    std::optional<double> bars_; // whole bars before the block's first frame
    double barBeat_ = 0.0;
    double beatsPerBar_ = 4.0;
    double beatUnit_ = 4.0;
    double tempo_ = 120.0;
    clap_event_transport transport_{};
};

} // namespace kit::lv2
