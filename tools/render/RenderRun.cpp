/*
 * Runs the tool from its arguments to its exit status. Tracks come from files or from the demo
 * generator, and a RenderSession plays them through the plug-in block by block. For each block,
 * render hands the tracks that went in and came out to AudioResults, which feeds the writers, and
 * to one ReductionMeter per ducked track, which later yields a plot. Results go to staged files
 * that are committed once they are all written; playInEditor plays the same inputs but stages
 * nothing. Result names, staged files and writers are matched by index, so their order must agree.
 */
#include "tools/render/RenderRun.h"

#include "tools/render/AudioFile.h"
#include "tools/render/BackgroundJobs.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/EditorHost.h"
#include "tools/render/EditorSession.h"
#include "tools/render/Progress.h"
#include "tools/render/ReductionMeasure.h"
#include "tools/render/ReductionPlot.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderSession.h"
#include "tools/render/SessionInput.h"
#include "tools/render/StagedOutput.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <iterator>

namespace render {

namespace {

namespace fs = std::filesystem;

// Writes waiting for their turn, each a few hundred kilobytes: what the files cost in memory.
constexpr std::size_t mostWaitingWrites = 8;

// A track as the run names it.
struct TrackFile {
    std::string label; // the input's file name, for the summary and the plot's title
    std::string stem;  // what its results are named after
    FileFormat format; // what its results are written as
};

// The tracks of a run, the kick first and each track to duck after it: read from files as the
// run goes, or generated for the demo.
struct Inputs {
    int sampleRate = 0;
    // fileInputs fills this and demoInputs fills generated; the other stays empty, and session()
    // joins the two.
    std::vector<AudioReader> files;
    std::vector<SignalSource> generated;
    TrackFile send;
    std::vector<TrackFile> ducks;

    // The tracks are passed on as references to elements of files and generated, so this object
    // must outlive the session input and neither vector may grow meanwhile. At least one track
    // must be present.
    SessionInput session() {
        std::vector<std::reference_wrapper<TrackSource>> tracks;
        tracks.insert(tracks.end(), files.begin(), files.end());
        tracks.insert(tracks.end(), generated.begin(), generated.end());
        // Binds to the track itself, not to its wrapper in the vector, so erasing the wrapper next
        // leaves it valid.
        TrackSource& kick = tracks.front();
        tracks.erase(tracks.begin());
        return {kick, std::move(tracks)};
    }

    // Where no result may go.
    std::vector<fs::path> paths() const {
        std::vector<fs::path> all;
        std::transform(files.begin(), files.end(), std::back_inserter(all),
                       [](const AudioReader& file) { return file.path(); });
        return all;
    }
};

TrackFile describe(const fs::path& path, const FileFormat& format) {
    requireWritable(format, path);
    return {path.filename().string(), path.stem().string(), format};
}

// The kick's sample rate is the reference that each ducked file is held to. files and ducks grow
// in step: file n + 1 belongs to duck n.
Inputs fileInputs(const RenderOptions& options) {
    Inputs inputs;
    inputs.files.emplace_back(options.send);
    inputs.sampleRate = inputs.files.front().format().sampleRate;
    inputs.send = describe(options.send, inputs.files.front().format());
    for (const fs::path& path : options.ducks) {
        // Used within this pass alone, because the next emplace_back may move the readers.
        const AudioReader& duck = inputs.files.emplace_back(path);
        if (duck.format().sampleRate != inputs.sampleRate) {
            throw UsageError(options.send.string() + " is at " + std::to_string(inputs.sampleRate) + " Hz but " +
                             path.string() + " at " + std::to_string(duck.format().sampleRate) +
                             " Hz: all inputs must share one sample rate");
        }
        inputs.ducks.push_back(describe(path, duck.format()));
    }
    const auto empty = [](const AudioReader& file) { return file.expectedFrames() == 0; };
    // One file with audio is enough, since shorter ones are padded. The count is an expectation,
    // so render checks again with the frames it really played.
    if (std::all_of(inputs.files.begin(), inputs.files.end(), empty)) {
        throw UsageError("the inputs hold no audio");
    }
    return inputs;
}

Inputs demoInputs() {
    DemoTracks demo = makeDemo();
    const FileFormat format = floatWav(demoSampleRate);
    Inputs inputs;
    inputs.sampleRate = demoSampleRate;
    inputs.generated.emplace_back(std::move(demo.kick));
    inputs.generated.emplace_back(std::move(demo.bass));
    inputs.send = {"demo kick", "demo-kick", format};
    inputs.ducks.push_back({"demo bass", "demo-bass", format});
    return inputs;
}

tools::ClapModule loadModule(const fs::path& path) {
    tools::Loaded<tools::ClapModule> module = tools::ClapModule::load(path);
    if (!module.value) {
        // A UsageError, so a module that does not load ends the run with status 2 rather than 1.
        throw UsageError("cannot load the plug-in: " + module.error);
    }
    return std::move(*module.value);
}

// What an audio result holds of each block played: a track that went in, one that came out, or a
// mix of them.
using BlockView =
    std::function<const StereoSignal&(const SessionTracks& input, const SessionTracks& output, std::size_t frames)>;

struct AudioResult {
    std::string name;
    FileFormat format;
    BlockView view;
};

// A duck track's measured reduction.
struct PlotResult {
    std::string name;
    std::string title;
};

struct Results {
    std::vector<AudioResult> audio;
    std::vector<PlotResult> plots; // one per duck track, in their order

    // Audio first, then plots: render and AudioResults find the staged files by this order. With
    // two ducked files the audio takes indices 0 to 2 and the plots 3 and 4.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        std::transform(audio.begin(), audio.end(), std::back_inserter(all),
                       [](const AudioResult& result) { return result.name; });
        std::transform(plots.begin(), plots.end(), std::back_inserter(all),
                       [](const PlotResult& result) { return result.name; });
        return all;
    }
};

const StereoSignal& sentKick(const SessionTracks&, const SessionTracks& output, std::size_t) {
    return output.send;
}

BlockView duckedTrack(std::size_t track) {
    // The return type is spelled out because a deduced one would be a value, and the BlockView
    // would then return a reference to a temporary.
    return [track](const SessionTracks&, const SessionTracks& output, std::size_t) -> const StereoSignal& {
        return output.ducks[track];
    };
}

// The kick and the first track played together, as they went in or as they came out.
BlockView mixOf(const SessionTracks& (*side)(const SessionTracks& input, const SessionTracks& output)) {
    // Each view owns one block-long buffer that it refills, hence mutable. The returned reference
    // holds the mix until the next call, and frames must not exceed blockFrames.
    return [side, sum = StereoSignal::silence(blockFrames)](const SessionTracks& input, const SessionTracks& output,
                                                            std::size_t frames) mutable -> const StereoSignal& {
        const SessionTracks& tracks = side(input, output);
        mixInto(tracks.send, tracks.ducks.front(), frames, sum);
        return sum;
    };
}

const SessionTracks& wentIn(const SessionTracks& input, const SessionTracks&) {
    return input;
}

const SessionTracks& cameOut(const SessionTracks&, const SessionTracks& output) {
    return output;
}

// The kick comes first, so ducked track n is audio result n + 1 and plot n. The audio extensions
// follow the format, not the input's file name.
Results fileResults(const Inputs& inputs) {
    const TrackFile& send = inputs.send;
    Results results{{{send.stem + ".send." + extensionOf(send.format), send.format, sentKick}}, {}};
    for (std::size_t track = 0; track < inputs.ducks.size(); ++track) {
        const TrackFile& duck = inputs.ducks[track];
        results.audio.push_back({duck.stem + ".pumped." + extensionOf(duck.format), duck.format, duckedTrack(track)});
        results.plots.push_back({duck.stem + ".reduction.png", duck.label});
    }
    return results;
}

// The demo's mixes use the kick as the Send instance played it, as a DAW's mixdown would.
Results demoResults(const Inputs& inputs) {
    const FileFormat format = floatWav(inputs.sampleRate);
    const auto dryKick = [](const SessionTracks& input, const SessionTracks&, std::size_t) -> const StereoSignal& {
        return input.send;
    };
    const auto dryBass = [](const SessionTracks& input, const SessionTracks&, std::size_t) -> const StereoSignal& {
        return input.ducks.front();
    };
    // wentIn mixes both tracks as they were before the plug-in, cameOut both as they left it. Five
    // audio results put the single plot at staged index 5.
    return {{{"demo-kick.wav", format, dryKick},
             {"demo-bass-dry.wav", format, dryBass},
             {"demo-bass-pumped.wav", format, duckedTrack(0)},
             {"demo-dry-mix.wav", format, mixOf(wentIn)},
             {"demo-pumped-mix.wav", format, mixOf(cameOut)}},
            {{"demo-reduction.png", inputs.ducks.front().label}}};
}

// With a decimal point whatever the locale.
std::string fixedText(double value, int decimals) {
    // Sign, digits, point and decimals must fit in these 32 characters, which bounds the values
    // callers may pass.
    std::array<char, 32> digits{};
    const auto result =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, decimals);
    return {digits.data(), result.ptr};
}

// One decimal, and never "-0.0".
std::string decibelText(double decibels) {
    // -6.27 becomes -62.7, then -63, then -6.3. -0.04 rounds to -0, which would otherwise print
    // with its sign.
    const double rounded = std::round(decibels * 10.0) / 10.0 + 0.0; // + 0.0 turns -0 into 0
    return fixedText(rounded, 1) + " dB";
}

// A silent track gets no hit count or levels. Otherwise the line reads like "bass.wav: 1 hit, peak
// -18.0 dB, mean -6.3 dB".
std::string summaryLine(const TrackFile& track, const ReductionSummary& summary) {
    if (summary.silent) {
        return track.label + ": silent input";
    }
    return track.label + ": " + std::to_string(summary.hits) + (summary.hits == 1 ? " hit" : " hits") + ", peak " +
           decibelText(summary.peakDecibels) + ", mean " + decibelText(summary.meanDecibels);
}

std::string speedLine(double audioSeconds, std::size_t trackCount, double wallSeconds) {
    // The floor keeps a run too short to measure from dividing by zero. 16 s of audio in 0.5 s
    // prints as 32x, in 4 s as 4.0x.
    const double speed = audioSeconds / std::max(wallSeconds, 1e-6);
    return "rendered " + fixedText(audioSeconds, 1) + " s of audio on " + std::to_string(trackCount) + " tracks in " +
           fixedText(wallSeconds, 2) + " s: " + fixedText(speed, speed < 10.0 ? 1 : 0) + "x real time";
}

// The audio results, written as the blocks are played; the writing itself goes on in the background.
class AudioResults {
public:
    // Needs staged to be open, because the writers take the descriptors here. The results are kept
    // by reference and must outlive this object.
    AudioResults(const std::vector<AudioResult>& results, const StagedOutput& staged) : results_(results) {
        for (std::size_t index = 0; index < results_.size(); ++index) {
            const StagedFile& file = staged.file(index);
            writers_.emplace_back(file.descriptor(), results_[index].format, file.target().string(), writes_);
        }
    }

    void add(const SessionTracks& played, const SessionTracks& output, std::size_t frames) {
        for (std::size_t index = 0; index < writers_.size(); ++index) {
            // A mix view refills its buffer at the next block, so the writer cannot rely on the
            // reference after this call.
            writers_[index].write(results_[index].view(played, output, frames), frames);
        }
    }

    // Once every block is in: the files are complete when this returns.
    void finish() {
        // Waiting jobs end before the writers close; in the other order a late job would reach a
        // closed writer.
        writes_.finish();
        std::for_each(writers_.begin(), writers_.end(), [](AudioWriter& writer) { writer.close(); });
    }

private:
    const std::vector<AudioResult>& results_;
    std::vector<AudioWriter> writers_;
    BackgroundJobs writes_{mostWaitingWrites}; // after the writers: their jobs end before they go
};

// libsndfile reads what a file holds, whatever its header announced.
void reportShortFiles(const Inputs& inputs, const Console& console) {
    for (const AudioReader& file : inputs.files) {
        // Files with no announced length are passed over. The counts are meaningful only after
        // playback: 48000 frames announced and 30000 read gives a warning, and the exit status
        // stays 0.
        if (file.announcedFrames() && file.framesRead() < *file.announcedFrames()) {
            console.err << "pumo-render: " << file.path().string() << " ends early: read " << file.framesRead()
                        << " of the " << *file.announcedFrames() << " frames its header announces\n";
        }
    }
}

// Needs finished meters in the order of the ducks. 768000 frames at 48000 Hz make 16 s, and the
// track count adds 1 for the kick.
void printSummary(const Inputs& inputs, const RenderSession& session, const std::vector<ReductionMeter>& meters,
                  std::size_t rendered, double wallSeconds, const Console& console) {
    if (const std::string settings = session.duckSettingsText(); !settings.empty()) {
        console.out << "duck settings: " << settings << "\n";
    }
    for (std::size_t track = 0; track < inputs.ducks.size(); ++track) {
        console.out << summaryLine(inputs.ducks[track], meters[track].summary()) << "\n";
    }
    const double audioSeconds = static_cast<double>(rendered) / inputs.sampleRate;
    console.out << speedLine(audioSeconds, inputs.ducks.size() + 1, wallSeconds) << "\n";
}

// Nothing is written: what is played is seen in the editor, or pictured by the plug-in's capture mode.
int playInEditor(const RenderOptions& options, Inputs& inputs, const tools::ClapModule& module,
                 const Console& console) {
    // Declared before the session so that it is destroyed after it: a host must outlive the
    // instances made with it.
    EditorHost host;
    RenderSession session(module, inputs.ducks.size(), host.clapHost());
    session.applyToDucks(options.settings);
    SessionInput input = inputs.session();
    const double played = playWithEditor(session, host, input, inputs.sampleRate, options.seconds, console.err);
    console.out << "played " << fixedText(played, 2) << " s of audio with the editor of " << inputs.ducks.front().label
                << " open\n";
    return 0;
}

// Streams the inputs through the session block by block: each block's results are written as it
// is played, and only the measured reduction is kept.
int render(const RenderOptions& options, Inputs& inputs, const tools::ClapModule& module, const Console& console) {
    const Results results = options.isDemo() ? demoResults(inputs) : fileResults(inputs);
    StagedOutput staged(options.outDir, results.names(), inputs.paths());
    RenderSession session(module, inputs.ducks.size());
    session.applyToDucks(options.settings);
    // Comes after the session has taken the settings, so an exception from either arises before
    // the staged files are opened.
    staged.open();

    AudioResults audio(results.audio, staged);
    std::vector<ReductionMeter> meters(inputs.ducks.size(), ReductionMeter(inputs.sampleRate, plotColumns));
    SessionInput input = inputs.session();
    // At least 1, so that the progress fraction does not divide by zero.
    const auto expectedFrames = static_cast<double>(std::max<std::size_t>(input.expectedFrames(), 1));
    std::size_t rendered = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        Progress progress(console.err, console.errIsTerminal);
        session.render(input, inputs.sampleRate,
                       [&](const SessionTracks& played, const SessionTracks& output, std::size_t frames) {
                           // Writers and meters get the same pair of blocks, so each meter
                           // compares a track's input and output over the same frames.
                           audio.add(played, output, frames);
                           for (std::size_t track = 0; track < meters.size(); ++track) {
                               meters[track].add(played.ducks[track], output.ducks[track], frames);
                           }
                           rendered += frames;
                           progress.update(static_cast<double>(rendered) / expectedFrames);
                       });
    }
    // The expected counts can promise audio that the files do not hold. Throwing here skips
    // commit.
    if (rendered == 0) {
        throw UsageError("the inputs hold no audio");
    }
    // Inside the timed span, so the speed includes the background writes but not the plots.
    audio.finish();
    const std::chrono::duration<double> wallTime = std::chrono::steady_clock::now() - started;

    for (std::size_t track = 0; track < meters.size(); ++track) {
        meters[track].finish();
        staged.file(results.audio.size() + track).write(reductionPlotPng(meters[track], results.plots[track].title));
    }
    // Reached only once each result is written; an earlier exception leaves the staged files
    // uncommitted.
    const std::vector<fs::path> written = staged.commit();
    reportShortFiles(inputs, console);
    printSummary(inputs, session, meters, rendered, wallTime.count(), console);
    console.out << "wrote " << written.size() << " files to " << options.outDir.string() << "\n";
    return 0;
}

// Inputs are opened before the module, so their mistakes are reported first. The module is held
// here and outlives the session that either branch makes from it.
int run(const RenderOptions& options, const Console& console) {
    Inputs inputs = options.isDemo() ? demoInputs() : fileInputs(options);
    const tools::ClapModule module = loadModule(options.plugin);
    return options.editor ? playInEditor(options, inputs, module, console) : render(options, inputs, module, console);
}

} // namespace

// UsageError is itself a std::exception, so its handler has to stand first; otherwise status 2
// would become 1.
int runPumoRender(std::span<const std::string> args, const std::filesystem::path& defaultPlugin,
                  const Console& console) {
    try {
        const RenderOptions options = parseOptions(args, defaultPlugin);
        if (options.help) {
            console.out << usageText();
            return 0;
        }
        return run(options, console);
    } catch (const UsageError& error) {
        console.err << "pumo-render: " << error.what() << "\n(pumo-render --help tells how to use it)\n";
        return 2;
    } catch (const std::exception& error) {
        console.err << "pumo-render: " << error.what() << "\n";
        return 1;
    }
}

} // namespace render
