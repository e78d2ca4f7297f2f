/*
 * Turns the command-line arguments into a RenderOptions, or throws a UsageError at the first
 * mistake it meets. parseOptions walks the arguments once through an ArgumentCursor, and small
 * helpers check each value as it is read. Rules that span several options are checked after the
 * walk, so options may come in any order. Parameter keys are looked up in paramKeys, while the
 * values of --set stay text.
 */
#include "tools/render/RenderOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>

namespace render {

namespace {

// Serves both findKey's error and usageText, so a key added to paramKeys shows up in both.
std::string validKeys() {
    std::string joined;
    for (const ParamKey& param : paramKeys) {
        joined.append(joined.empty() ? "" : ", ").append(param.key);
    }
    return joined;
}

// Matches the whole key, case included. The reference points into the constant table, so it stays
// valid for the whole run.
const ParamKey& findKey(std::string_view key) {
    const auto* found =
        std::find_if(paramKeys.begin(), paramKeys.end(), [key](const ParamKey& param) { return param.key == key; });
    if (found == paramKeys.end()) {
        throw UsageError("unknown parameter \"" + std::string(key) + "\"; valid keys: " + validKeys());
    }
    return *found;
}

// Splits at the first equals sign, so the value may hold others: "release=0.5s" gives the entry
// for release, id 3, and the text "0.5s". An empty value, as in "depth=", passes as empty text; an
// empty key does not.
ParamSetting parseSetting(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        throw UsageError("--set needs key=value, not \"" + std::string(text) + "\"");
    }
    return {findKey(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

// Read with a decimal point whatever the locale.
double parseSeconds(const std::string& text) {
    double seconds = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars stops at the first character it cannot use, so the end test is what refuses "5s".
    // It also reads "inf" and "nan" as numbers; without the finite test, NaN would slip past the
    // comparison with 0.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds <= 0.0) {
        throw UsageError("--seconds needs a number of seconds above 0, not \"" + text + "\"");
    }
    return seconds;
}

// Does not own the arguments: the strings behind the span must outlive the cursor and the
// references it returns.
class ArgumentCursor {
public:
    explicit ArgumentCursor(std::span<const std::string> args) : args_(args) {}

    bool done() const { return next_ == args_.size(); }
    // Unchecked: done() must be false, which parseOptions knows from its loop condition and
    // valueOf from its own test.
    const std::string& take() { return args_[next_++]; }

    // An option's value; the next option is never taken for one, so a forgotten value is reported as such.
    const std::string& valueOf(std::string_view option) {
        // done() comes first so that nothing is read past the end. A single dash may start a
        // value: "--seconds -5" gets as far as parseSeconds, which refuses it.
        if (done() || args_[next_].empty() || args_[next_].starts_with("--")) {
            throw UsageError(std::string(option) + " needs a value");
        }
        return take();
    }

private:
    std::span<const std::string> args_;
    std::size_t next_ = 0;
};

// A filled target is the record that the option was seen, which is why defaults are applied only
// after the loop.
void assignOnce(std::optional<std::filesystem::path>& target, std::string_view option, std::string_view value) {
    if (target) {
        throw UsageError(std::string(option) + " given twice");
    }
    target = std::filesystem::path(value);
}

// Each ducked track's outputs are named after its file's stem.
void requireDistinctStems(const std::vector<std::filesystem::path>& ducks) {
    std::set<std::filesystem::path> stems;
    for (const std::filesystem::path& duck : ducks) {
        // insert reports false for a stem already present. a/bass.wav and b/bass.flac both give
        // "bass", so both would claim bass.reduction.png.
        if (!stems.insert(duck.stem()).second) {
            throw UsageError("two --duck files are named " + duck.stem().string() +
                             ": their outputs would overwrite each other");
        }
    }
}

// outGiven comes separately because options.outDir has a default and cannot show whether --out was
// typed.
void requireEditorForItsOptions(const RenderOptions& options, bool outGiven) {
    if (options.seconds && !options.editor) {
        throw UsageError("--seconds needs --editor");
    }
    if (options.editor && outGiven) {
        throw UsageError("--editor writes no files: --out does not apply");
    }
}

// Both empty passes and means the demo; both given passes and means files.
void requireCompleteRouting(const RenderOptions& options) {
    if (!options.send.empty() && options.ducks.empty()) {
        throw UsageError("--send needs at least one --duck");
    }
    if (options.send.empty() && !options.ducks.empty()) {
        throw UsageError("--duck needs a --send (the kick to duck under)");
    }
}

} // namespace

RenderOptions parseOptions(std::span<const std::string> args, const std::filesystem::path& defaultPlugin) {
    RenderOptions options;
    std::optional<std::filesystem::path> send;
    std::optional<std::filesystem::path> plugin;
    std::optional<std::filesystem::path> outDir;
    ArgumentCursor cursor(args);
    while (!cursor.done()) {
        const std::string& option = cursor.take();
        if (option == "--help" || option == "-h") {
            // Later arguments are not read and the checks after the loop are skipped, so "--send
            // kick.wav --help" still shows the help.
            options.help = true;
            return options;
        }
        if (option == "--send") {
            assignOnce(send, option, cursor.valueOf(option));
        } else if (option == "--duck") {
            options.ducks.emplace_back(cursor.valueOf(option));
        } else if (option == "--set") {
            options.settings.push_back(parseSetting(cursor.valueOf(option)));
        } else if (option == "--plugin") {
            assignOnce(plugin, option, cursor.valueOf(option));
        } else if (option == "--out") {
            assignOnce(outDir, option, cursor.valueOf(option));
        } else if (option == "--editor") {
            options.editor = true;
        } else if (option == "--seconds") {
            if (options.seconds) {
                throw UsageError("--seconds given twice");
            }
            options.seconds = parseSeconds(cursor.valueOf(option));
        } else if (option.starts_with('-')) {
            throw UsageError("unknown option " + option);
        } else {
            throw UsageError("unexpected argument " + option + " (files follow --send or --duck)");
        }
    }
    // isDemo() tests for an empty path, so the default must stay empty.
    options.send = send.value_or(std::filesystem::path());
    options.plugin = plugin.value_or(defaultPlugin);
    options.outDir = outDir.value_or(options.outDir);
    requireEditorForItsOptions(options, outDir.has_value());
    requireCompleteRouting(options);
    requireDistinctStems(options.ducks);
    return options;
}

// Only the key list is generated. The rest has to be changed by hand along with parseOptions, as
// does the default folder, which RenderOptions sets on its own.
std::string usageText() {
    return "usage: pumo-render --send KICK --duck TRACK [--duck TRACK ...] [options]\n"
           "       pumo-render [options]       renders the built-in demo\n"
           "\n"
           "Plays the files through Pumo as a DAW would: a Send instance on letter A plays the kick,\n"
           "and a Duck instance listening to A plays each other track.\n"
           "\n"
           "  --send FILE        the kick\n"
           "  --duck FILE        a track to duck under it (repeatable)\n"
           "  --set KEY=VALUE    a parameter of the Duck instances, read as the plug-in reads typed\n"
           "                     text: depth=-18, release=0.5s, mix=75%, delta=on (repeatable)\n"
           "                     keys: " +
           validKeys() +
           "\n"
           "                     mode, source and send_to change the routing: source=sidechain\n"
           "                     follows the kick on the sidechain input, source=input the track itself\n"
           "  --plugin PATH      the .clap module (default: the one built with this tool)\n"
           "  --out DIR          where the results go (default: pumo-render-out)\n"
           "  --editor           plays in real time instead, over and over, with the editor of the\n"
           "                     (first) Duck instance open in a window of its own, until the window\n"
           "                     is closed; writes no files. The capture variables of the plug-in\n"
           "                     (KIT_SHOT, KIT_SHOT_FRAMES, ...) take pictures of the editor\n"
           "  --seconds N        with --editor: stop after N seconds\n"
           "  -h, --help         this text\n"
           "\n"
           "Files are mono or stereo at one sample rate; shorter ones are padded with silence.\n"
           "Writes into DIR, in each input's format: TRACK.pumped.EXT and TRACK.reduction.png per\n"
           "--duck file and KICK.send.EXT. The demo (eight bars of kick and bass at 120 BPM) writes\n"
           "demo-kick.wav, demo-bass-dry.wav, demo-bass-pumped.wav, demo-dry-mix.wav,\n"
           "demo-pumped-mix.wav and demo-reduction.png.\n"
           "No result ever goes over an input or a folder; a run that fails leaves DIR as it was.\n"
           "Exit status: 0 done, 1 render failed, 2 bad command line or input (nothing written).\n";
}

} // namespace render
