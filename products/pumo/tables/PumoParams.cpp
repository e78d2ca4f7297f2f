/*
 * Holds the parameter table and the label and help texts it points to. The table is the single
 * source for ranges, defaults and state keys, and its row order is part of the contract: the
 * engine fetches a value by using the parameter's id as an index. A compile-time check at the end
 * keeps rows and ids together.
 */
#include "products/pumo/tables/PumoParams.h"

namespace qop {

namespace {

using kit::ParamUnit;

// The index of a label is the parameter's value, so the order must match choice::Mode: 0 is Duck,
// 1 is Send.
constexpr std::array<std::string_view, 2> modeLabels{"Duck", "Send"};
// In the order of choice::Source. The letters must stay together at the end, since letterOf
// subtracts Source::A: value 4 is C, and 4 - 2 gives letter 2.
constexpr std::array<std::string_view, 6> sourceLabels{"Sidechain", "Input", "A", "B", "C", "D"};
// In the same order as the letters among the sources, so Send To 2 and Listen To 4 both mean C.
// The count matches choice::letterCount.
constexpr std::array<std::string_view, 4> letterLabels{"A", "B", "C", "D"};

constexpr std::string_view modeHelp = "Duck: this track gets quieter when the kick hits. Send: put Pumo on the kick "
                                      "itself, and every Pumo ducking on the same letter follows it.";
// As amplitude, -6 dB is about a half, -12 dB a quarter and -24 dB a sixteenth; the parameter's
// range goes on down to -36 dB.
constexpr std::string_view depthHelp = "How much quieter this track gets when the kick hits. -6 dB is a gentle push, "
                                       "-12 dB a clear pump, -24 dB and below cuts it almost away.";
constexpr std::string_view sensitivityHelp =
    "Which hits count. Low reacts only to the loudest hits, high to quieter ones too. Turn it up if some kicks do "
    "not duck, down if hi-hats or the kick's tail keep it down.";
// One beat lasts 60000 ms divided by the tempo, so 120 BPM gives 500 ms, well inside the range of
// 10 to 1000 ms.
constexpr std::string_view releaseHelp =
    "How quickly the sound comes back after a hit. Short is tight and punchy, long breathes; around a beat's length "
    "(500 ms at 120 BPM) gives the classic pump.";
constexpr std::string_view sourceHelp =
    "A to D: ducks when a Pumo in Send mode on the same letter hits - put one on the kick, no routing needed. "
    "Sidechain: the host's sidechain input. Input: this track itself, a plain compressor.";
constexpr std::string_view sendToHelp = "The letter this track sends on. Every Pumo ducking on the same letter "
                                        "follows it. Kick on A, snare on B, for instance.";
constexpr std::string_view muteHelp =
    "Silences this track but keeps sending. A hidden kick that only drives the pump, never heard itself.";
constexpr std::string_view mixHelp = "How much of the changed sound is heard against the sound as it came in. Turn "
                                     "it down to blend the effect in gently, as on a parallel track.";
constexpr std::string_view deltaHelp = "Only what the plugin changes, at this Mix, without the sound itself. Set it "
                                       "by ear with it, then turn it off again.";

constexpr std::string_view lookaheadHelp =
    "Ducks a letter exactly on the kick, whatever order the host plays the tracks in: this track is delayed by one "
    "host block, which the host makes up for. On the kick's Pumo and on those that duck to its letter alike. Needs "
    "the host's timeline playing.";

} // namespace

// The header's extern declaration gives this table external linkage, which a constexpr object
// would otherwise lack; constexpr itself is what lets the check below read it. A choice row's max
// is its label count less one, as in Listen To with six labels and a max of 5, so a new label
// needs a new max too. The defaults fit together: Listen To 2 and Send To 0 are both A, so a
// second instance needs only its Mode changed to Send to drive the first.
constexpr std::array<kit::ParamInfo, 10> pumoParams{{
    {.id = Mode,
     .key = "mode",
     .name = "Mode",
     .unit = ParamUnit::Choice,
     .min = 0,
     .max = 1,
     .defaultValue = 0,
     .choices = modeLabels,
     .help = modeHelp},
    {.id = Depth,
     .key = "depth",
     .name = "Depth",
     .unit = ParamUnit::Decibels,
     .min = -36,
     .max = 0,
     .defaultValue = -12,
     .help = depthHelp},
    {.id = Sensitivity,
     .key = "sensitivity",
     .name = "Sensitivity",
     .unit = ParamUnit::Percent,
     .min = 0,
     .max = 100,
     .defaultValue = 50,
     .help = sensitivityHelp},
    {.id = Release,
     .key = "release",
     .name = "Release",
     .unit = ParamUnit::Time,
     .min = 10,
     .max = 1000,
     .defaultValue = 150,
     .logarithmic = true,
     .help = releaseHelp},
    {.id = Source,
     .key = "source",
     .name = "Listen To",
     .unit = ParamUnit::Choice,
     .min = 0,
     .max = 5,
     .defaultValue = 2,
     .choices = sourceLabels,
     .help = sourceHelp},
    {.id = SendTo,
     .key = "send_to",
     .name = "Send To",
     .unit = ParamUnit::Choice,
     .min = 0,
     .max = 3,
     .defaultValue = 0,
     .choices = letterLabels,
     .help = sendToHelp},
    {.id = Mute,
     .key = "mute",
     .name = "Mute",
     .unit = ParamUnit::Toggle,
     .min = 0,
     .max = 1,
     .defaultValue = 0,
     .help = muteHelp},
    {.id = Mix,
     .key = "mix",
     .name = "Mix",
     .unit = ParamUnit::Percent,
     .min = 0,
     .max = 100,
     .defaultValue = 100,
     .help = mixHelp},
    {.id = Delta,
     .key = "delta",
     .name = "Delta",
     .unit = ParamUnit::Toggle,
     .min = 0,
     .max = 1,
     .defaultValue = 0,
     .help = deltaHelp},
    // On for a new instance; a project saved before it existed loads with it off, as it sounded.
    {.id = Lookahead,
     .key = "lookahead",
     .name = "Lookahead",
     .unit = ParamUnit::Toggle,
     .min = 0,
     .max = 1,
     .defaultValue = 1,
     .help = lookaheadHelp,
     .absentFromState = 0.0},
}};

// The engine reads its values by position.
static_assert([] {
    // Swapping the rows of Release and Source, for instance, would put id 4 at index 3 and stop
    // the build, where the engine would otherwise read one value for the other.
    for (std::size_t i = 0; i < pumoParams.size(); ++i)
        if (pumoParams[i].id != i)
            return false;
    return true;
}());

} // namespace qop
