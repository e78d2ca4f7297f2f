// pumo-render, the program itself, reading an input from a pipe or a FIFO: it writes what it
// writes for the same file read from disk.
#include "RenderFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <stop_token>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int rate = 48000;
// These runs take well under a second: one still going after this long hangs.
constexpr auto runDeadline = 20s;
constexpr auto pollInterval = 5ms;

struct ProgramRun {
    bool ended = false; // by itself, before the deadline
    int exitCode = -1;
    std::string err;
};

// Runs pumo-render with its standard input from the descriptor, which this closes; killed at the
// deadline.
ProgramRun runRender(std::vector<std::string> args, int input, const fs::path& errFile) {
    args.insert(args.begin(), {PUMO_RENDER_PATH, "--plugin", PUMO_CLAP_PATH});
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input); // a pipe's writer sees the reader go with the child
    ProgramRun run;
    if (spawned != 0) {
        run.err = "cannot start pumo-render";
        return run;
    }
    int status = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + runDeadline;
         ::waitpid(child, &status, WNOHANG) == 0;) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            run.err = "pumo-render did not end within the deadline; ";
            break;
        }
        std::this_thread::sleep_for(pollInterval);
    }
    run.ended = WIFEXITED(status);
    run.exitCode = run.ended ? WEXITSTATUS(status) : -1;
    run.err += rendertest::fileBytes(errFile);
    return run;
}

// The far end of a pipe or FIFO: writes the bytes from a thread of its own, then closes. A reader
// that goes early ends the writing (EPIPE rather than SIGPIPE), as does the end of this object.
class StreamWriter {
public:
    // At a pipe's write end, which this takes over.
    StreamWriter(int descriptor, std::string bytes)
        : thread_([descriptor, bytes = std::move(bytes)](std::stop_token) { writeAndClose(descriptor, bytes); }) {}

    // At a FIFO, once a reader has opened it.
    StreamWriter(const fs::path& fifo, std::string bytes)
        : thread_([fifo, bytes = std::move(bytes)](std::stop_token stop) {
              if (const std::optional<int> descriptor = openWhenRead(fifo, stop)) {
                  writeAndClose(*descriptor, bytes);
              }
          }) {}

private:
    static void writeAndClose(int descriptor, std::string_view bytes) {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        while (!bytes.empty()) {
            const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                break;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        ::close(descriptor);
    }

    // A blocking open would wait for ever on a reader that never comes.
    static std::optional<int> openWhenRead(const fs::path& fifo, const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (descriptor >= 0) {
                ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
                return descriptor;
            }
            std::this_thread::sleep_for(pollInterval);
        }
        return std::nullopt;
    }

    std::jthread thread_;
};

int noInput() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

enum class Role { kick, track };
enum class Way { pipe, fifo };

struct Track {
    int channels;
    int format;
    double seconds;
};

constexpr Track floatKick{2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.6};
constexpr Track intBass{1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0};

struct StreamCase {
    std::string name;
    Role role;     // which input comes through the stream
    Way way;       // a pipe on standard input, or a FIFO named like the file
    Track through; // what that input is
};

void PrintTo(const StreamCase& streamCase, std::ostream* out) {
    *out << streamCase.name;
}

// A file's format and its audio as stored; the headers may differ (a float file's PEAK chunk
// holds the time it was written).
struct StoredAudio {
    int frames = 0;
    int channels = 0;
    int format = 0;
    std::string bytes;

    bool operator==(const StoredAudio&) const = default;
};

StoredAudio storedAudio(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return {};
    }
    std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
    bytes.resize(static_cast<std::size_t>(sf_read_raw(file, bytes.data(), static_cast<sf_count_t>(bytes.size()))));
    sf_close(file);
    return {static_cast<int>(info.frames), info.channels, info.format, bytes};
}

class RenderStream : public ::testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override {
        const bool kickStreamed = GetParam().role == Role::kick;
        writeTrack("kick.wav", kickStreamed ? GetParam().through : floatKick,
                   [](int frame, int) { return rendertest::pulses(frame, rate); });
        writeTrack("bass.wav", kickStreamed ? intBass : GetParam().through,
                   [](int frame, int channel) { return static_cast<float>(0.3 * std::sin(0.0144 * frame + channel)); });
    }

    void writeTrack(std::string_view name, const Track& track, const std::function<float(int, int)>& sample) const {
        rendertest::writeTestFile(path(name), static_cast<int>(rate * track.seconds), track.channels, rate,
                                  track.format, sample);
    }

    fs::path path(std::string_view name) const { return temp.path() / name; }
    std::string streamedName() const { return GetParam().role == Role::kick ? "kick.wav" : "bass.wav"; }

    // --send and --duck, one of them named by the stream.
    std::vector<std::string> inputArgs(const std::string& streamed) const {
        const bool kick = GetParam().role == Role::kick;
        return {"--send", kick ? streamed : path("kick.wav").string(), "--duck",
                kick ? path("bass.wav").string() : streamed};
    }

    ProgramRun renderFromDisk() const {
        std::vector<std::string> args = inputArgs(path(streamedName()).string());
        args.insert(args.end(), {"--out", path("disk").string()});
        return runRender(args, noInput(), path("disk.err"));
    }

    // With the stream's input named as the results name it: "stdin" for a pipe.
    ProgramRun renderFromStream() const {
        const std::string bytes = rendertest::fileBytes(path(streamedName()));
        if (GetParam().way == Way::pipe) {
            std::array<int, 2> ends{};
            if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
                return {false, -1, "no pipe"};
            }
            std::vector<std::string> args = inputArgs("/dev/stdin");
            args.insert(args.end(), {"--out", path("stream").string()});
            const StreamWriter writer(ends[1], bytes);
            return runRender(args, ends[0], path("stream.err"));
        }
        fs::create_directory(path("fifo"));
        const fs::path fifo = path("fifo") / streamedName();
        if (::mkfifo(fifo.c_str(), 0600) != 0) {
            return {false, -1, "no FIFO"};
        }
        std::vector<std::string> args = inputArgs(fifo.string());
        args.insert(args.end(), {"--out", path("stream").string()});
        const StreamWriter writer(fifo, bytes);
        return runRender(args, noInput(), path("stream.err"));
    }

    rendertest::TempDir temp;
};

TEST_P(RenderStream, WritesWhatTheSameFileGives) {
    const ProgramRun disk = renderFromDisk();
    ASSERT_EQ(disk.exitCode, 0) << disk.err;
    const ProgramRun stream = renderFromStream();
    ASSERT_TRUE(stream.ended) << stream.err;
    EXPECT_EQ(stream.exitCode, 0) << stream.err;
    EXPECT_EQ(stream.err, "");

    const bool piped = GetParam().way == Way::pipe;
    const std::string kickStem = piped && GetParam().role == Role::kick ? "stdin" : "kick";
    const std::string trackStem = piped && GetParam().role == Role::track ? "stdin" : "bass";
    for (const auto& [fromDisk, fromStream] : {std::pair{"kick.send.wav", kickStem + ".send.wav"},
                                               std::pair{"bass.pumped.wav", trackStem + ".pumped.wav"}}) {
        const fs::path expected = path("disk") / fromDisk;
        const fs::path played = path("stream") / fromStream;
        ASSERT_TRUE(fs::exists(played)) << played;
        EXPECT_TRUE(storedAudio(played) == storedAudio(expected)) << played << " differs from " << expected;
    }
}

// Under 64 KiB, all the FIFO's writer has fits in the pipe: it is done and gone before the reader
// reads the audio. Over that, it writes while the reader reads.
INSTANTIATE_TEST_SUITE_P(
    Table, RenderStream,
    ::testing::Values(
        StreamCase{"TrackThroughAPipe", Role::track, Way::pipe, intBass},
        StreamCase{"FloatTrackThroughAPipe", Role::track, Way::pipe, {2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1.0}},
        StreamCase{"KickThroughAPipe", Role::kick, Way::pipe, floatKick},
        StreamCase{
            "TrackFromAFifoWhoseWriterIsDone", Role::track, Way::fifo, {1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.25}},
        StreamCase{
            "FloatTrackFromAFifoBeingWritten", Role::track, Way::fifo, {2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1.0}}),
    [](const ::testing::TestParamInfo<StreamCase>& tested) { return tested.param.name; });

} // namespace
