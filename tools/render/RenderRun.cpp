#include "tools/render/RenderRun.h"

#include "tools/render/AudioFile.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/EditorHost.h"
#include "tools/render/EditorSession.h"
#include "tools/render/Progress.h"
#include "tools/render/ReductionMeasure.h"
#include "tools/render/ReductionPlot.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderSession.h"
#include "tools/render/StagedOutput.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>

namespace render {

namespace {

// A track as the run names it.
struct TrackFile {
    std::string label; // the input's file name, for the summary and the plot's title
    std::string stem;  // what its results are named after
    FileFormat format; // what its results are written as
};

struct Inputs {
    int sampleRate = 0;
    SessionTracks tracks;
    TrackFile send;
    std::vector<TrackFile> ducks;
};

TrackFile describe(const std::filesystem::path& path, const FileFormat& format) {
    requireWritable(format, path);
    return {path.filename().string(), path.stem().string(), format};
}

void padToLongest(SessionTracks& tracks) {
    std::size_t longest = tracks.send.frames();
    for (const StereoSignal& duck : tracks.ducks) {
        longest = std::max(longest, duck.frames());
    }
    tracks.send.padTo(longest);
    std::for_each(tracks.ducks.begin(), tracks.ducks.end(), [longest](StereoSignal& duck) { duck.padTo(longest); });
}

Inputs fileInputs(const RenderOptions& options) {
    AudioFile send = readAudioFile(options.send);
    Inputs inputs{send.format.sampleRate, {std::move(send.signal), {}}, describe(options.send, send.format), {}};
    for (const std::filesystem::path& path : options.ducks) {
        AudioFile duck = readAudioFile(path);
        if (duck.format.sampleRate != inputs.sampleRate) {
            throw UsageError(options.send.string() + " is at " + std::to_string(inputs.sampleRate) + " Hz but " +
                             path.string() + " at " + std::to_string(duck.format.sampleRate) +
                             " Hz: all inputs must share one sample rate");
        }
        inputs.tracks.ducks.push_back(std::move(duck.signal));
        inputs.ducks.push_back(describe(path, duck.format));
    }
    padToLongest(inputs.tracks);
    if (inputs.tracks.send.frames() == 0) {
        throw UsageError("the inputs hold no audio");
    }
    return inputs;
}

Inputs demoInputs() {
    DemoTracks demo = makeDemo();
    const FileFormat format = floatWav(demoSampleRate);
    Inputs inputs{demoSampleRate, {std::move(demo.kick), {}}, {"demo kick", "demo-kick", format}, {}};
    inputs.tracks.ducks.push_back(std::move(demo.bass));
    inputs.ducks.push_back({"demo bass", "demo-bass", format});
    return inputs;
}

tools::ClapModule loadModule(const std::filesystem::path& path) {
    tools::Loaded<tools::ClapModule> module = tools::ClapModule::load(path);
    if (!module.value) {
        throw UsageError("cannot load the plug-in: " + module.error);
    }
    return std::move(*module.value);
}

void requireUsableOutDir(const std::filesystem::path& dir) {
    if (std::filesystem::exists(dir) && !std::filesystem::is_directory(dir)) {
        throw UsageError("--out " + dir.string() + " is not a folder");
    }
}

// The signal must outlive the commit; long renders are too large to copy.
StagedOutput::Writer audioWriter(const StereoSignal& signal, const FileFormat& format) {
    return [&signal, format](const std::filesystem::path& path) { writeAudioFile(path, signal, format); };
}

StagedOutput::Writer mixWriter(const StereoSignal& first, const StereoSignal& second, const FileFormat& format) {
    return
        [mix = mixed(first, second), format](const std::filesystem::path& path) { writeAudioFile(path, mix, format); };
}

StagedOutput::Writer plotWriter(const ReductionCurve& curve, const std::string& title) {
    return [&curve, title](const std::filesystem::path& path) { writeReductionPlot(path, curve, title); };
}

void stageFileResults(StagedOutput& staged, const Inputs& inputs, const SessionTracks& wet,
                      const std::vector<ReductionCurve>& curves) {
    const TrackFile& send = inputs.send;
    staged.add(send.stem + ".send." + extensionOf(send.format), audioWriter(wet.send, send.format));
    for (std::size_t track = 0; track < inputs.ducks.size(); ++track) {
        const TrackFile& duck = inputs.ducks[track];
        staged.add(duck.stem + ".pumped." + extensionOf(duck.format), audioWriter(wet.ducks[track], duck.format));
        staged.add(duck.stem + ".reduction.png", plotWriter(curves[track], duck.label));
    }
}

// The demo's mixes use the kick as the Send instance played it, as a DAW's mixdown would.
void stageDemoResults(StagedOutput& staged, const Inputs& inputs, const SessionTracks& wet,
                      const std::vector<ReductionCurve>& curves) {
    const FileFormat format = floatWav(inputs.sampleRate);
    const StereoSignal& kick = inputs.tracks.send;
    const StereoSignal& bass = inputs.tracks.ducks.front();
    staged.add("demo-kick.wav", audioWriter(kick, format));
    staged.add("demo-bass-dry.wav", audioWriter(bass, format));
    staged.add("demo-bass-pumped.wav", audioWriter(wet.ducks.front(), format));
    staged.add("demo-dry-mix.wav", mixWriter(kick, bass, format));
    staged.add("demo-pumped-mix.wav", mixWriter(wet.send, wet.ducks.front(), format));
    staged.add("demo-reduction.png", plotWriter(curves.front(), inputs.ducks.front().label));
}

// With a decimal point whatever the locale.
std::string fixedText(double value, int decimals) {
    std::array<char, 32> digits{};
    const auto result =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, decimals);
    return {digits.data(), result.ptr};
}

// One decimal, and never "-0.0".
std::string decibelText(double decibels) {
    const double rounded = std::round(decibels * 10.0) / 10.0 + 0.0; // + 0.0 turns -0 into 0
    return fixedText(rounded, 1) + " dB";
}

std::string summaryLine(const TrackFile& track, const ReductionSummary& summary) {
    if (summary.silent) {
        return track.label + ": silent input";
    }
    return track.label + ": " + std::to_string(summary.hits) + (summary.hits == 1 ? " hit" : " hits") + ", peak " +
           decibelText(summary.peakDecibels) + ", mean " + decibelText(summary.meanDecibels);
}

std::string speedLine(double audioSeconds, std::size_t trackCount, double wallSeconds) {
    const double speed = audioSeconds / std::max(wallSeconds, 1e-6);
    return "rendered " + fixedText(audioSeconds, 1) + " s of audio on " + std::to_string(trackCount) + " tracks in " +
           fixedText(wallSeconds, 2) + " s: " + fixedText(speed, speed < 10.0 ? 1 : 0) + "x real time";
}

// Nothing is written: what is played is seen in the editor, or pictured by the plug-in's capture mode.
int playInEditor(const RenderOptions& options, const Inputs& inputs, const tools::ClapModule& module,
                 const Console& console) {
    EditorHost host;
    RenderSession session(module, inputs.ducks.size(), host.clapHost());
    session.applyToDucks(options.settings);
    const double played = playWithEditor(session, host, inputs.tracks, inputs.sampleRate, options.seconds);
    console.out << "played " << fixedText(played, 1) << " s of audio with the editor of " << inputs.ducks.front().label
                << " open\n";
    return 0;
}

int run(const RenderOptions& options, const Console& console) {
    const Inputs inputs = options.isDemo() ? demoInputs() : fileInputs(options);
    const tools::ClapModule module = loadModule(options.plugin);
    if (options.editor) {
        return playInEditor(options, inputs, module, console);
    }
    RenderSession session(module, inputs.ducks.size());
    session.applyToDucks(options.settings);
    requireUsableOutDir(options.outDir);

    const auto started = std::chrono::steady_clock::now();
    const SessionTracks wet = [&] {
        Progress progress(console.err, console.errIsTerminal);
        return session.render(inputs.tracks, inputs.sampleRate, [&progress](double share) { progress.update(share); });
    }();
    const std::chrono::duration<double> wallTime = std::chrono::steady_clock::now() - started;

    std::vector<ReductionCurve> curves;
    for (std::size_t track = 0; track < inputs.ducks.size(); ++track) {
        curves.push_back(measureReduction(inputs.tracks.ducks[track], wet.ducks[track], inputs.sampleRate));
    }
    StagedOutput staged(options.outDir);
    (options.isDemo() ? stageDemoResults : stageFileResults)(staged, inputs, wet, curves);
    const std::vector<std::filesystem::path> written = staged.commit();

    if (const std::string settings = session.duckSettingsText(); !settings.empty()) {
        console.out << "duck settings: " << settings << "\n";
    }
    for (std::size_t track = 0; track < inputs.ducks.size(); ++track) {
        console.out << summaryLine(inputs.ducks[track], summarize(curves[track])) << "\n";
    }
    const double audioSeconds = static_cast<double>(inputs.tracks.send.frames()) / inputs.sampleRate;
    console.out << speedLine(audioSeconds, inputs.ducks.size() + 1, wallTime.count()) << "\n"
                << "wrote " << written.size() << " files to " << options.outDir.string() << "\n";
    return 0;
}

} // namespace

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
