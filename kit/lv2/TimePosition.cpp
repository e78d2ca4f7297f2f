/*
 * Turns the time positions a host sends with an audio block into a CLAP transport for the block's
 * first frame. read applies the position events to the kept timeline, then builds the transport
 * from it; advance moves the timeline on by the block's length. The order per block is read, the
 * audio work, then advance, since the kept frame and beat lie at the block's start. Values a
 * position leaves out keep their last setting.
 */
#include "kit/lv2/TimePosition.h"

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include <cmath>

namespace kit::lv2 {

namespace {

LV2_URID mapped(const LV2_URID_Map& map, const char* uri) {
    return map.map(map.handle, uri);
}

// Any number an LV2 host may send a time property as; none for anything else.
std::optional<double> numberOf(const LV2_Atom* atom, LV2_URID atomLong, LV2_URID atomInt, LV2_URID atomFloat,
                               LV2_URID atomDouble) {
    if (!atom)
        return std::nullopt;
    std::optional<double> value;
    // The size is checked before the cast, so that a short atom is not read past its end.
    if (atom->type == atomLong && atom->size >= sizeof(std::int64_t))
        value = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    else if (atom->type == atomInt && atom->size >= sizeof(std::int32_t))
        value = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    else if (atom->type == atomFloat && atom->size >= sizeof(float))
        value = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    else if (atom->type == atomDouble && atom->size >= sizeof(double))
        value = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    // Infinity and NaN count as not sent: either would stay in the timeline through later blocks.
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// Times the fixed points hold: about 68 years, or as many beats.
bool isHeld(double units) {
    // NaN fails this comparison too. A value below 2^31 times CLAP's fixed-point factor of 2^31
    // stays below 2^62, which leaves room in 64 bits for the sum of two.
    return std::fabs(units) < 0x1p31;
}

} // namespace

// Maps the URIs once, so that read compares only integers on the audio thread. The list fills
// Urids by place and must keep the order of its fields.
TimePosition::TimePosition(const LV2_URID_Map& map, double sampleRate)
    : urids_{mapped(map, LV2_ATOM__Object),         mapped(map, LV2_ATOM__Blank),       mapped(map, LV2_TIME__Position),
             mapped(map, LV2_TIME__frame),          mapped(map, LV2_TIME__speed),       mapped(map, LV2_TIME__bar),
             mapped(map, LV2_TIME__barBeat),        mapped(map, LV2_TIME__beatsPerBar), mapped(map, LV2_TIME__beatUnit),
             mapped(map, LV2_TIME__beatsPerMinute), mapped(map, LV2_ATOM__Long),        mapped(map, LV2_ATOM__Int),
             mapped(map, LV2_ATOM__Float),          mapped(map, LV2_ATOM__Double)},
      sampleRate_(sampleRate) {}

void TimePosition::read(const LV2_Atom_Sequence* sequence) {
    if (sequence) {
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
            const LV2_Atom& body = event->body;
            if ((body.type != urids_.object && body.type != urids_.blank) || body.size < sizeof(LV2_Atom_Object_Body))
                continue;
            const auto& object = reinterpret_cast<const LV2_Atom_Object*>(&body)->body;
            if (object.otype == urids_.position)
                readPosition(object, body.size, event->time.frames);
        }
    }
    // Runs without a sequence too: the transport must follow what advance did after the last
    // block.
    fillTransport();
}

// A position given inside the block is where its frame lies, taken back to the block's start.
void TimePosition::readPosition(const LV2_Atom_Object_Body& body, std::uint32_t size, std::int64_t eventTime) {
    // The nulls matter: the lookup below writes only the pointers whose key it finds.
    const LV2_Atom* frame = nullptr;
    const LV2_Atom* speed = nullptr;
    const LV2_Atom* bar = nullptr;
    const LV2_Atom* barBeat = nullptr;
    const LV2_Atom* beatsPerBar = nullptr;
    const LV2_Atom* beatUnit = nullptr;
    const LV2_Atom* tempo = nullptr;
    lv2_atom_object_body_get(size, &body, urids_.frame, &frame, urids_.speed, &speed, urids_.bar, &bar, urids_.barBeat,
                             &barBeat, urids_.beatsPerBar, &beatsPerBar, urids_.beatUnit, &beatUnit,
                             urids_.beatsPerMinute, &tempo, 0);
    const auto number = [this](const LV2_Atom* atom) {
        return numberOf(atom, urids_.atomLong, urids_.atomInt, urids_.atomFloat, urids_.atomDouble);
    };
    if (const auto value = number(speed))
        speed_ = *value;
    if (const auto value = number(tempo); value && *value > 0.0)
        tempo_ = *value;
    if (const auto value = number(beatsPerBar); value && *value > 0.0)
        beatsPerBar_ = *value;
    if (const auto value = number(beatUnit); value && *value > 0.0)
        beatUnit_ = *value;
    // speed_ is set above, so the way back uses this event's own speed. At speed 1, frame 48000
    // sent at event time 100 gives 47900 at the block's start.
    const double back = speed_ * static_cast<double>(eventTime);
    if (const auto value = number(frame)) {
        frame_ = *value - back;
        // Only a frame makes transport() answer; a tempo or a bar alone does not.
        known_ = true;
    }
    if (const auto value = number(bar))
        bars_ = *value;
    // The same way back in beats: at speed 1, 120 bpm and 48000 Hz, 24000 frames are 24000 * 120 /
    // (60 * 48000) = 1 beat. The result is negative when the bar began inside the block.
    if (const auto value = number(barBeat))
        barBeat_ = *value - back * tempo_ / (60.0 * sampleRate_);
}

void TimePosition::fillTransport() {
    transport_ = {};
    transport_.header = {sizeof transport_, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport_.flags = CLAP_TRANSPORT_HAS_TEMPO;
    if (speed_ != 0.0)
        transport_.flags |= CLAP_TRANSPORT_IS_PLAYING;
    transport_.tempo = tempo_;
    // A time out of range goes without its flag instead of overflowing the fixed-point cast.
    if (const double seconds = frame_ / sampleRate_; isHeld(seconds)) {
        transport_.flags |= CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
        transport_.song_pos_seconds = static_cast<clap_sectime>(std::llround(seconds * CLAP_SECTIME_FACTOR));
    }
    if (beatsPerBar_ < 0x1p16 && beatUnit_ < 0x1p16) {
        transport_.flags |= CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
        transport_.tsig_num = static_cast<std::uint16_t>(std::lround(beatsPerBar_));
        transport_.tsig_denom = static_cast<std::uint16_t>(std::lround(beatUnit_));
    }
    // Beats need a bar number from the host, as barBeat_ alone cannot place the song position.
    if (bars_ && isHeld(*bars_ * beatsPerBar_) && isHeld(barBeat_)) {
        transport_.flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        const double barStart = *bars_ * beatsPerBar_;
        transport_.bar_start = static_cast<clap_beattime>(std::llround(barStart * CLAP_BEATTIME_FACTOR));
        transport_.song_pos_beats =
            static_cast<clap_beattime>(std::llround((barStart + barBeat_) * CLAP_BEATTIME_FACTOR));
    }
}

void TimePosition::advance(std::uint32_t frames) {
    const double moved = speed_ * frames;
    frame_ += moved;
    barBeat_ += moved * tempo_ / (60.0 * sampleRate_);
    // Carries full bars over: with 4 beats per bar, 3.5 plus 1 gives 4.5, so bars_ grows by 1 and
    // 0.5 remains. Without a bar number barBeat_ keeps growing.
    if (bars_ && barBeat_ >= beatsPerBar_) {
        const double whole = std::floor(barBeat_ / beatsPerBar_);
        *bars_ += whole;
        barBeat_ -= whole * beatsPerBar_;
    }
}

} // namespace kit::lv2
