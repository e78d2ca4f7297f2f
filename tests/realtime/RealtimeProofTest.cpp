// The audio thread neither allocates nor locks: every allocator and lock
// function of this process is interposed (Allocator.cpp, Locks.cpp) and
// counts while a thread is inside an audio callback stretch. Two runs:
// - the built module, opened with dlopen, under a random host: block sizes,
//   sample rates across activations, port layouts, parameter, gesture and
//   transport events, flushes, resets, and project loads between blocks;
// - the editor's parameter operations are not reachable through CLAP, so a
//   qop::Pumo of this process takes drag storms (beginEdit, setParam,
//   endEdit, typed values, undo, redo) on the main thread while a second
//   thread runs its audio calls;
// - the built LV2 module, opened with dlopen, under a random host: control
//   port values in and out of range, sidechains connected, half connected
//   and not, in-place buffers, sample rates across instances, and state
//   saves and restores between blocks.
// KIT_TEST_RT_CALLS sets the number of process calls of each run (default 20000).
#include "products/pumo/plugin/Pumo.h"
#include "products/pumo/tables/PumoDescriptor.h"
#include "products/pumo/tables/PumoParams.h"
#include "tests/host/TestBuffers.h"
#include "tests/host/TestEvents.h"
#include "tests/host/TestStreams.h"
#include "tests/products/pumo/ModuleFixture.h"
#include "tests/realtime/AudioCallback.h"
#include "tests/realtime/AudioCalls.h"
#include "tests/realtime/QuietHost.h"
#include "tests/realtime/RandomHostLoad.h"

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using rtproof::AudioCallback;
using rtproof::AudioCalls;
using rtproof::CallbackCounts;
using rtproof::CountingOutputEvents;
using rtproof::QuietHost;
using rtproof::RandomHostLoad;
using testhost::InputEvents;
using testhost::ProcessBuffers;

// Each run offsets this seed so that its generators differ: none for the CLAP module, 1 and 2 for
// the editor run's rates and storms, 3 plus the activation number for its audio threads, 4 for the
// LV2 module.
constexpr std::uint64_t seed = 0x5eed0f9u;

std::uint64_t processCallsToDrive() {
    const char* text = std::getenv("KIT_TEST_RT_CALLS");
    // strtoull gives 0 for text without a leading number, so an unset variable, "0" and "abc" all
    // fall back to 20000.
    const std::uint64_t calls = text ? std::strtoull(text, nullptr, 10) : 0;
    return calls > 0 ? calls : 20000;
}

// KIT_BUS naming a bus of this run alone; the shared block goes with it.
class PrivateBus {
public:
    // The process id keeps test processes running side by side on separate buses. The tests
    // declare this object before their instances, so the variable is set when those are created
    // and the bus object is removed only after they are destroyed.
    PrivateBus() : name_("pumo-rt-proof-" + std::to_string(::getpid())) { ::setenv("KIT_BUS", name_.c_str(), 1); }
    ~PrivateBus() {
        ::unsetenv("KIT_BUS");
        qop::removeBusObject(name_);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

private:
    std::string name_;
};

// One instance made by the module's factory for the given host.
class ModuleInstance {
public:
    explicit ModuleInstance(const clap_host_t& host) {
        const clap_plugin_factory_t* factory = pumotest::pumoModule().pluginFactory();
        plugin_.reset(factory->create_plugin(factory, &host, pumotest::pumoId));
        // CLAP allows no other use of a plug-in before init has succeeded. When this throws,
        // plugin_ is already a complete member, so an instance that failed its init is still
        // destroyed.
        if (!plugin_ || !plugin_->init(plugin_.get()))
            throw std::runtime_error("the module made no instance");
    }

    const clap_plugin_t& plugin() const { return *plugin_; }

    std::string saveState() const {
        testhost::OutputStream stream;
        state().save(plugin_.get(), stream.clapStream());
        return stream.bytes;
    }

    bool loadState(std::string text) const {
        testhost::InputStream stream(std::move(text));
        return state().load(plugin_.get(), stream.clapStream());
    }

private:
    // The module allocated the instance, so it must be released through its own destroy function
    // and not by delete.
    struct Destroy {
        void operator()(const clap_plugin_t* plugin) const noexcept { plugin->destroy(plugin); }
    };

    // Asks for the extension on every call. That is allowed only after init, which the constructor
    // has completed.
    const clap_plugin_state_t& state() const {
        return *static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_.get(), CLAP_EXT_STATE));
    }

    std::unique_ptr<const clap_plugin_t, Destroy> plugin_;
};

// The port shapes a host may hand over: the full set, a mono or empty
// sidechain, none, in place, and the ones that make the frame pass through.
struct PortLayout {
    // One channel count per port, in port order: {2, 1} is a stereo main input and a mono
    // sidechain, {2, 0} a sidechain port without channels, and {2} has no sidechain port at all.
    std::vector<std::uint32_t> inputs;
    std::vector<std::uint32_t> outputs;
    bool inPlace = false;
};

const std::vector<PortLayout>& portLayouts() {
    static const std::vector<PortLayout> layouts{
        {{2, 2}, {2}, false}, {{2, 1}, {2}, false}, {{2, 0}, {2}, false}, {{2}, {2}, false},
        {{2, 2}, {2}, true},  {{1}, {2}, false},    {{2, 2}, {1}, false}, {{}, {2}, false},
    };
    return layouts;
}

// Gives every channel its own signal, so level, kick period and any non-finite sample differ
// between channels. Ports without channels are passed over. The callers do this once for a set of
// buffers, not before each block.
void fillInputs(ProcessBuffers& buffers, RandomHostLoad& load) {
    const auto ports = buffers.inputPorts();
    for (std::size_t port = 0; port < ports.size(); ++port)
        for (std::size_t channel = 0; channel < ports[port].channel_count; ++channel)
            load.fillSignal(buffers.input(port, channel));
}

struct RunFigures {
    std::uint64_t processCalls = 0;
    std::uint64_t frames = 0;
    std::uint64_t flushes = 0;
    std::uint64_t resets = 0;
    std::uint64_t activations = 0;
    // Starts above every rate the load can draw, as highestRate starts below them, so the first
    // activation sets both.
    double lowestRate = 1e9;
    double highestRate = 0;
    CallbackCounts counts;

    // Adds the object's running totals, not what is new since the last call, so each AudioCalls
    // may be added only once, after its last call.
    void add(const AudioCalls& audio) {
        processCalls += audio.processCalls;
        frames += audio.frames;
        flushes += audio.flushes;
        resets += audio.resets;
    }

    void activatedAt(double rate) {
        ++activations;
        lowestRate = std::min(lowestRate, rate);
        highestRate = std::max(highestRate, rate);
    }

    void print(const char* run) const {
        std::printf("[rt-proof] %s: %llu process calls (%llu frames), %llu flushes, %llu resets, %llu activations "
                    "at %.0f..%.0f Hz; inside them %llu allocations, %llu frees, %llu locks, %llu syscall() calls\n",
                    run, static_cast<unsigned long long>(processCalls), static_cast<unsigned long long>(frames),
                    static_cast<unsigned long long>(flushes), static_cast<unsigned long long>(resets),
                    static_cast<unsigned long long>(activations), lowestRate, highestRate,
                    static_cast<unsigned long long>(counts.allocations), static_cast<unsigned long long>(counts.frees),
                    static_cast<unsigned long long>(counts.locks), static_cast<unsigned long long>(counts.syscalls));
    }
};

// Keeps the compiler from pairing up and removing the allocations below.
void* volatile sink = nullptr;

// The runs below pass when their counts are zero, which says something only if the counters work.
// This test makes known calls and expects exact numbers: nothing outside a stretch, each call
// inside one, and nothing on this thread for what another thread does.
TEST(RealtimeProof, CountsOnlyInsideACallbackAndOnlyForItsThread) {
    const CallbackCounts before = rtproof::countsOfThisThread();
    sink = std::malloc(16);
    std::free(sink);
    std::mutex outside;
    outside.lock();
    outside.unlock();
    EXPECT_EQ(rtproof::countsOfThisThread(), before);

    {
        // The totals checked below are exact, so an allocation or lock added to this block has to
        // be added to them as well.
        const AudioCallback callback;
        sink = std::malloc(16);
        sink = std::realloc(sink, 64);
        std::free(sink);
        sink = std::calloc(4, 4);
        std::free(sink);
        sink = std::aligned_alloc(64, 64);
        std::free(sink);
        void* aligned = nullptr;
        ASSERT_EQ(::posix_memalign(&aligned, 64, 64), 0);
        sink = aligned;
        std::free(sink);
        sink = ::operator new(16);
        ::operator delete(sink);
        sink = ::operator new[](16, std::align_val_t{128});
        ::operator delete[](sink, std::align_val_t{128});

        std::mutex mutex;
        mutex.lock();
        mutex.unlock();
        ASSERT_TRUE(mutex.try_lock());
        mutex.unlock();
        std::shared_mutex shared;
        shared.lock_shared();
        shared.unlock_shared();
        shared.lock();
        shared.unlock();
    }
    const CallbackCounts inside = rtproof::countsOfThisThread();
    // The seven are malloc, realloc, calloc, aligned_alloc, posix_memalign, operator new and the
    // aligned operator new[]. The realloc counts as one allocation and as no free, which leaves
    // four calls of free and two operator deletes for the six below.
    EXPECT_EQ(inside.allocations - before.allocations, 7u);
    EXPECT_EQ(inside.frees - before.frees, 6u);
    // lock, the successful try_lock, lock_shared and the exclusive lock count one each; unlocking
    // does not count.
    EXPECT_EQ(inside.locks - before.locks, 4u);

    CallbackCounts otherThread;
    std::thread([&otherThread] {
        const AudioCallback callback;
        sink = std::malloc(8);
        std::free(sink);
        // The counts are thread-local and end with the thread, so they are copied out before it
        // finishes. A new thread starts at zero, which is why the check below needs no earlier
        // reading to subtract.
        otherThread = rtproof::countsOfThisThread();
    }).join();
    EXPECT_EQ(otherThread.allocations, 1u);
    // Starting the thread may allocate on this one, but no stretch is open here any more, so the
    // counts have to be unchanged.
    EXPECT_EQ(rtproof::countsOfThisThread(), inside);
}

TEST(RealtimeProof, TheModuleBindsToTheCountingFunctions) {
    // The module's imports resolve in the global scope first, as these lookups do.
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "malloc"), reinterpret_cast<void*>(&std::malloc));
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "free"), reinterpret_cast<void*>(&std::free));
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "pthread_mutex_lock"), reinterpret_cast<void*>(&::pthread_mutex_lock));
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "pthread_rwlock_wrlock"), reinterpret_cast<void*>(&::pthread_rwlock_wrlock));

    // And the module's own operator new, from its static C++ runtime, is counted.
    const QuietHost host;
    const ModuleInstance instance(*host.clapHost());
    const CallbackCounts before = rtproof::countsOfThisThread();
    std::string saved;
    {
        const AudioCallback callback;
        // Saving is no audio call. It stands inside a stretch only so that its allocations are
        // counted.
        saved = instance.saveState();
    }
    EXPECT_FALSE(saved.empty());
    EXPECT_GT(rtproof::countsOfThisThread().allocations, before.allocations);
}

// Drives two instances of the module in turn on a single thread. Each outer cycle picks a rate and
// a port layout, activates both instances, runs up to 400 rounds of blocks with occasional other
// calls between them, and deactivates both. Only the calls made through AudioCalls are in a
// stretch, so activation, project loads and the test's own preparations may allocate.
TEST(RealtimeProof, ModuleUnderARandomHost) {
    const PrivateBus bus;
    const QuietHost host;
    RandomHostLoad load(seed);
    std::array<ModuleInstance, 2> instances{ModuleInstance(*host.clapHost()), ModuleInstance(*host.clapHost())};
    std::array<AudioCalls, 2> audio{AudioCalls(instances[0].plugin()), AudioCalls(instances[1].plugin())};

    // One set per layout, each large enough for the longest block, so that a cycle only has to
    // choose one.
    std::vector<ProcessBuffers> buffers;
    for (const PortLayout& layout : portLayouts())
        buffers.emplace_back(layout.inputs, layout.outputs, RandomHostLoad::maxBlockFrames, layout.inPlace);
    InputEvents in;
    CountingOutputEvents out;

    const std::uint64_t target = processCallsToDrive();
    const CallbackCounts before = rtproof::countsOfThisThread();
    RunFigures figures;
    std::uint64_t calls = 0;
    // Both instances advance this one clock, so each sees it jump by the other's blocks as well.
    // It keeps rising across activations.
    std::int64_t steadyTime = 0;
    while (calls < target) {
        const double rate = load.sampleRate();
        ProcessBuffers& ports = buffers[load.below(static_cast<std::uint32_t>(buffers.size()))];
        fillInputs(ports, load);
        for (std::size_t i = 0; i < instances.size(); ++i) {
            const clap_plugin_t& plugin = instances[i].plugin();
            // The announced limits of 1 and maxBlockFrames are exactly the range of blockFrames(),
            // so every block that follows keeps to what the plug-in was told.
            ASSERT_TRUE(plugin.activate(&plugin, rate, 1, RandomHostLoad::maxBlockFrames));
            ASSERT_TRUE(audio[i].startProcessing());
        }
        figures.activatedAt(rate);

        const std::uint32_t cycleCalls = 1 + load.below(400);
        for (std::uint32_t call = 0; call < cycleCalls && calls < target; ++call) {
            for (AudioCalls& instance : audio) {
                const std::uint32_t frames = load.blockFrames();
                // Has to stay outside the stretch: fillEvents allocates its list of times, which
                // would be counted as if the plug-in had done it.
                load.fillEvents(in, frames);
                // Points into load and is overwritten by a later blockTransport call, so it is
                // good for this block only.
                const clap_event_transport_t* transport = load.blockTransport();
                instance.process(
                    testhost::processContext(ports, frames, in.clapEvents(), out.clapEvents(), transport, steadyTime));
                steadyTime += frames;
                ++calls;
            }
            AudioCalls& either = audio[load.below(2)];
            if (load.chance(0.02)) {
                // A flush has no block length; a length of 1 gives event times of 0 or 1. The list
                // is shared with the process calls, which refill it before each block.
                load.fillEvents(in, 1);
                either.flush(*in.clapEvents(), *out.clapEvents());
            }
            if (load.chance(0.01))
                either.reset();
            if (load.chance(0.003)) {
                // Stops and restarts processing while the plug-in stays active, unlike the end of
                // the cycle, which deactivates it as well.
                either.stopProcessing();
                ASSERT_TRUE(either.startProcessing());
            }
            if (load.chance(0.005)) { // a project load on the main thread, between blocks
                // The two draws are independent, so a project may go to the other instance or back
                // to the one that saved it.
                const std::string project = instances[load.below(2)].saveState();
                instances[load.below(2)].loadState(project);
            }
        }

        for (std::size_t i = 0; i < instances.size(); ++i) {
            // CLAP wants processing stopped before deactivate, and only the stop is an audio
            // thread call that counts.
            audio[i].stopProcessing();
            instances[i].plugin().deactivate(&instances[i].plugin());
        }
    }
    for (const AudioCalls& instance : audio)
        figures.add(instance);
    const CallbackCounts after = rtproof::countsOfThisThread();
    // Earlier tests on this thread have left counts behind, so only the difference belongs to this
    // run. The values are given by position and must follow the field order of CallbackCounts.
    figures.counts = {after.allocations - before.allocations, after.frees - before.frees, after.locks - before.locks,
                      after.syscalls - before.syscalls};
    figures.print("module under a random host");
    EXPECT_EQ(figures.processCalls, target);
    EXPECT_EQ(figures.counts, CallbackCounts{});
}

// One burst of what an editor does: a drag of many values, now and then a
// typed value, an undo or a redo.
void editorStorm(qop::Pumo& pumo, RandomHostLoad& load) {
    const std::uint32_t id = load.below(static_cast<std::uint32_t>(qop::pumoParams.size()));
    const kit::ParamInfo& record = qop::pumoParams[id];
    pumo.beginEdit(id);
    const std::uint32_t values = 1 + load.below(40);
    for (std::uint32_t i = 0; i < values; ++i)
        pumo.setParam(id, load.between(record.min, record.max));
    pumo.endEdit(id);
    // The drawn value is turned into the parameter's own text first, so what is typed has the form
    // the plug-in itself displays.
    if (load.chance(0.1))
        pumo.setParamFromText(id, pumo.paramText(record, load.between(record.min, record.max)));
    if (load.chance(0.02))
        pumo.undo();
    if (load.chance(0.01))
        pumo.redo();
}

// What one audio thread hands back once it is done. runAudioThread fills it by position, and the
// five totals share a type, so a changed field order would still compile and mix them up.
struct AudioThreadRun {
    CallbackCounts counts;
    std::uint64_t processCalls = 0;
    std::uint64_t frames = 0;
    std::uint64_t flushes = 0;
    std::uint64_t resets = 0;
    std::uint64_t editorEvents = 0;
};

// The host's audio thread: random blocks with host events, a flush now and
// then, and the odd reset; it begins once the editor has started storming.
AudioThreadRun runAudioThread(const clap_plugin_t& plugin, std::uint64_t calls, std::uint64_t threadSeed,
                              const std::atomic<bool>& stormStarted) {
    // The random engine must not be used by two threads at once, so this thread has a generator of
    // its own.
    RandomHostLoad load(threadSeed);
    AudioCalls audio(plugin);
    ProcessBuffers buffers({2, 2}, {2}, RandomHostLoad::maxBlockFrames);
    fillInputs(buffers, load);
    InputEvents in;
    CountingOutputEvents out;
    // The acquire pairs with the editor's release store. Buffers and signals are ready before the
    // wait, so the first block follows the start of the storm closely.
    while (!stormStarted.load(std::memory_order_acquire))
        std::this_thread::yield();

    // Both readings must be taken on this thread, because countsOfThisThread shows the caller's
    // counts and the main thread could not see these.
    const CallbackCounts before = rtproof::countsOfThisThread();
    audio.startProcessing();
    for (std::uint64_t call = 0; call < calls; ++call) {
        const std::uint32_t frames = load.blockFrames();
        load.fillEvents(in, frames);
        audio.process(
            testhost::processContext(buffers, frames, in.clapEvents(), out.clapEvents(), load.blockTransport()));
        if (load.chance(1.0 / 16)) {
            load.fillEvents(in, 1);
            audio.flush(*in.clapEvents(), *out.clapEvents());
        }
        if (load.chance(0.005))
            audio.reset();
    }
    audio.stopProcessing();
    const CallbackCounts after = rtproof::countsOfThisThread();
    return {{after.allocations - before.allocations, after.frees - before.frees, after.locks - before.locks,
             after.syscalls - before.syscalls},
            audio.processCalls,
            audio.frames,
            audio.flushes,
            audio.resets,
            out.values + out.gestureBegins + out.gestureEnds};
}

// Each activation starts a new audio thread for its share of the calls while the main thread
// storms the same plug-in object until that thread is done. Activating and deactivating happen on
// the main thread with no audio thread running. The storms may allocate and lock as they like;
// only what the audio thread does inside its stretches has to be zero.
TEST(RealtimeProof, EditorStormsWhileTheAudioThreadRuns) {
    const PrivateBus bus;
    const QuietHost host;
    const auto pumo = std::make_unique<qop::Pumo>(host.clapHost(), &qop::pumoDescriptor);
    const clap_plugin_t& plugin = *pumo->clapPlugin();
    ASSERT_TRUE(plugin.init(&plugin));
    // How many storms fit in depends on thread timing. With a generator of their own the rates
    // stay the same from run to run, however much the editor draws.
    RandomHostLoad rates(seed + 1);
    RandomHostLoad editorLoad(seed + 2);

    const std::uint64_t target = processCallsToDrive();
    // At least eight activations, and one per 2500 calls beyond that: 20000 calls give 8, 50000
    // give 20.
    const std::uint64_t activations = std::max<std::uint64_t>(8, target / 2500);
    RunFigures figures;
    std::uint64_t storms = 0;
    std::uint64_t editorEvents = 0;
    for (std::uint64_t activation = 0; activation < activations; ++activation) {
        const double rate = rates.sampleRate();
        ASSERT_TRUE(plugin.activate(&plugin, rate, 1, RandomHostLoad::maxBlockFrames));
        figures.activatedAt(rate);
        // The remainder goes to the first activations, one call each, so that the shares add up to
        // the target: 10003 calls over 8 activations are three of 1251 and five of 1250.
        const std::uint64_t calls = target / activations + (activation < target % activations ? 1 : 0);
        std::atomic<bool> stormStarted{false};
        std::atomic<bool> audioDone{false};
        AudioThreadRun run;
        // The lambda refers to locals of this loop pass, so the thread must be joined before the
        // pass ends.
        std::thread audioThread([&] {
            run = runAudioThread(plugin, calls, seed + 3 + activation, stormStarted);
            audioDone.store(true, std::memory_order_release);
        });
        // The body comes first so that one storm is complete before the audio thread is released.
        // That thread waits for stormStarted, so testing audioDone without ever setting the flag
        // would wait forever. Setting it again on later passes changes nothing.
        do {
            editorStorm(*pumo, editorLoad);
            ++storms;
            stormStarted.store(true, std::memory_order_release);
        } while (!audioDone.load(std::memory_order_acquire));
        // After the join, run can be read without a lock, and processing has stopped, as
        // deactivate requires.
        audioThread.join();
        plugin.deactivate(&plugin);

        figures.processCalls += run.processCalls;
        figures.frames += run.frames;
        figures.flushes += run.flushes;
        figures.resets += run.resets;
        figures.counts += run.counts;
        editorEvents += run.editorEvents;
    }
    figures.print("editor storms against the audio thread");
    std::printf("[rt-proof] %llu editor bursts; %llu of their events reached the host\n",
                static_cast<unsigned long long>(storms), static_cast<unsigned long long>(editorEvents));
    EXPECT_EQ(figures.processCalls, target);
    // Shows that the two threads really met: edits from the main thread came out as events of the
    // audio thread's calls, and the plug-in asked the host for flushes. Without this, zero counts
    // could come from an editor that reached nothing.
    EXPECT_GT(editorEvents, 0u);
    EXPECT_GT(host.flushRequests.load(), 0u);
    EXPECT_EQ(figures.counts, CallbackCounts{});
}

// The LV2 module's plug-in descriptor, from the built bundle's binary.
const LV2_Descriptor& lv2Descriptor() {
    // Loaded once, on first use, and kept open for the rest of the process, since instances and
    // the descriptor point into it. A failed load is remembered as null, so every later call
    // throws too. RTLD_NOW binds the module's functions here and not at their first call on the
    // audio thread.
    static const LV2_Descriptor* descriptor = [] {
        void* module = ::dlopen(PUMO_LV2_PATH, RTLD_NOW | RTLD_LOCAL);
        const auto entry =
            module ? reinterpret_cast<LV2_Descriptor_Function>(::dlsym(module, "lv2_descriptor")) : nullptr;
        return entry ? entry(0) : nullptr;
    }();
    if (!descriptor)
        throw std::runtime_error("no lv2_descriptor in " PUMO_LV2_PATH);
    return *descriptor;
}

// URIDs for the instantiation, which is no audio call.
class UridMap {
public:
    const LV2_URID_Map* map() const { return &map_; }

private:
    // Numbers start at 1 because LV2 keeps 0 for a failed mapping. emplace leaves a known URI as
    // it is, so the same URI gets the same number again: a first one gets 1, a second 2, and the
    // first one asked again still 1.
    static LV2_URID id(LV2_URID_Map_Handle self, const char* uri) {
        auto& ids = static_cast<UridMap*>(self)->ids_;
        return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
    }
    std::map<std::string, LV2_URID> ids_;
    // Holds the address of this object as its handle, so the object must stay where it was made
    // while a plug-in can use the map.
    LV2_URID_Map map_{this, id};
};

// The state a host keeps for one instance: what save stored.
struct StoredState {
    std::string value;
    std::uint32_t key = 0;
    std::uint32_t type = 0;

    // The bytes are copied because the plug-in's pointer need not outlive the call. There is room
    // for one value: a second store replaces the first.
    static LV2_State_Status store(LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                                  std::uint32_t type, std::uint32_t) {
        auto& self = *static_cast<StoredState*>(handle);
        self.value.assign(static_cast<const char*>(value), size);
        self.key = key;
        self.type = type;
        return LV2_STATE_SUCCESS;
    }
    // An unknown key gives null and leaves the outputs alone. Otherwise the pointer leads into
    // value, so it holds only as long as this object lives and stores nothing new.
    static const void* retrieve(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                                std::uint32_t* flags) {
        const auto& self = *static_cast<const StoredState*>(handle);
        if (key != self.key)
            return nullptr;
        *size = self.value.size();
        *type = self.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.value.data();
    }
};

// Ports 0 and 1 are the main input, 2 and 3 the sidechain and 4 and 5 the output. The latency port
// follows as 6, and parameter i has port 7 + i.
constexpr std::uint32_t lv2AudioPorts = 6;
constexpr std::uint32_t lv2LatencyPort = 6;
constexpr std::uint32_t lv2FirstParamPort = 7;

// One LV2 instance with a host's buffers: the audio ports' own, and one
// value per control port.
class Lv2Instance {
public:
    // controls_ is indexed by port number, so the entries of the audio ports exist but stay
    // unused, and port 7 + i finds parameter i without conversion.
    Lv2Instance(double rate, const UridMap& urids) : controls_(lv2FirstParamPort + qop::pumoParams.size()) {
        const LV2_Feature map{LV2_URID__map, const_cast<LV2_URID_Map*>(urids.map())};
        const LV2_Feature* features[] = {&map, nullptr};
        handle_ = lv2Descriptor().instantiate(&lv2Descriptor(), rate, PUMO_LV2_PATH, features);
        if (!handle_)
            throw std::runtime_error("the LV2 module made no instance");
        // Sized once for the longest block. Neither these vectors nor controls_ change size later,
        // so the addresses given to connect_port stay valid.
        for (std::uint32_t i = 0; i < lv2AudioPorts; ++i)
            audio_[i].assign(RandomHostLoad::maxBlockFrames, 0.0f);
        for (std::size_t i = 0; i < qop::pumoParams.size(); ++i)
            controls_[lv2FirstParamPort + i] = static_cast<float>(qop::pumoParams[i].defaultValue);
        lv2Descriptor().activate(handle_);
    }
    ~Lv2Instance() {
        lv2Descriptor().deactivate(handle_);
        lv2Descriptor().cleanup(handle_);
    }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    std::span<float> audio(std::uint32_t port) { return audio_[port]; }
    float& control(std::size_t param) { return controls_[lv2FirstParamPort + param]; }

    // The host's audio thread: the ports as this block has them, then run.
    void run(std::uint32_t frames, std::uint32_t sidechainPorts, bool inPlace) {
        const LV2_Descriptor& lv2 = lv2Descriptor();
        for (std::uint32_t port = 0; port < lv2AudioPorts; ++port) {
            const bool sidechain = port == 2 || port == 3;
            // With sidechainPorts 0 both sidechain ports are null, with 1 only port 2 is
            // connected, with 2 both are. The subtraction is reached only for ports 2 and 3, so it
            // cannot wrap.
            const bool connected = !sidechain || port - 2 < sidechainPorts;
            // In place, outputs 4 and 5 use the buffers of inputs 0 and 1. The input signal is
            // then overwritten, and later blocks of this instance read what this one wrote.
            const std::uint32_t buffer = inPlace && port >= 4 ? port - 4 : port;
            lv2.connect_port(handle_, port, connected ? audio_[buffer].data() : nullptr);
        }
        // Begins at the latency port, whose entry the plug-in writes; the entries after it are the
        // parameter values it reads.
        for (std::uint32_t port = lv2LatencyPort; port < controls_.size(); ++port)
            lv2.connect_port(handle_, port, &controls_[port]);
        lv2.run(handle_, frames);
    }

    void save(StoredState& state) const {
        const auto* interface =
            static_cast<const LV2_State_Interface*>(lv2Descriptor().extension_data(LV2_STATE__interface));
        interface->save(handle_, StoredState::store, &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    }
    void restore(const StoredState& state) const {
        const auto* interface =
            static_cast<const LV2_State_Interface*>(lv2Descriptor().extension_data(LV2_STATE__interface));
        // The cast only satisfies the untyped handle: retrieve turns it back into a const
        // StoredState and just reads it.
        interface->restore(handle_, StoredState::retrieve, const_cast<StoredState*>(&state), 0, nullptr);
    }

private:
    LV2_Handle handle_ = nullptr;
    std::array<std::vector<float>, lv2AudioPorts> audio_;
    std::vector<float> controls_;
};

// A control port value as a careless host writes one: in range, beyond it,
// or no number at all; every third a mode, source or letter switch.
float randomControl(RandomHostLoad& load, std::size_t param) {
    const kit::ParamInfo& record = qop::pumoParams[param];
    if (load.chance(0.02)) {
        constexpr std::array<float, 3> nonNumbers{std::numeric_limits<float>::quiet_NaN(),
                                                  std::numeric_limits<float>::infinity(),
                                                  -std::numeric_limits<float>::infinity()};
        return nonNumbers[load.below(nonNumbers.size())];
    }
    const double span = record.max - record.min;
    // The same widening as for the CLAP events: a quarter of the span on each side, so a range of
    // 0 to 1 draws from -0.25 to 1.25.
    return static_cast<float>(load.between(record.min - 0.25 * span, record.max + 0.25 * span));
}

// The LV2 counterpart of the module run: two instances take turns on one thread, with control
// ports in place of events. Only connecting the ports and running a block are inside a stretch;
// making, saving, restoring and destroying instances are not.
TEST(RealtimeProof, Lv2ModuleUnderARandomHost) {
    const PrivateBus bus;
    const UridMap urids;
    RandomHostLoad load(seed + 4);
    {
        // The module's allocations reach the counters: a save allocates its text.
        const Lv2Instance probe(48000.0, urids);
        StoredState state;
        const std::uint64_t allocations = rtproof::countsOfThisThread().allocations;
        {
            const AudioCallback callback;
            probe.save(state);
        }
        ASSERT_GT(rtproof::countsOfThisThread().allocations, allocations);
    }
    const std::uint64_t target = processCallsToDrive();
    RunFigures figures;
    // Read after the probe, whose deliberate allocations inside a stretch would otherwise count
    // against the run.
    const CallbackCounts before = rtproof::countsOfThisThread();
    std::uint64_t calls = 0;
    while (calls < target) {
        // LV2 fixes the sample rate at instantiation: new instances for each rate.
        const double rate = load.sampleRate();
        std::array<std::unique_ptr<Lv2Instance>, 2> instances{std::make_unique<Lv2Instance>(rate, urids),
                                                              std::make_unique<Lv2Instance>(rate, urids)};
        figures.activatedAt(rate);
        // Fills the main and sidechain inputs once per instance; the two output buffers keep their
        // zeros until the first run.
        for (const auto& instance : instances)
            for (std::uint32_t port = 0; port < 4; ++port)
                load.fillSignal(instance->audio(port));

        const std::uint32_t cycleCalls = 1 + load.below(400);
        for (std::uint32_t call = 0; call < cycleCalls && calls < target; ++call) {
            for (const auto& instance : instances) {
                // In three blocks out of ten, one to four control values change; the others keep
                // what the ports held. A port drawn twice keeps the later value.
                const std::uint32_t changes = load.chance(0.3) ? 1 + load.below(4) : 0;
                for (std::uint32_t i = 0; i < changes; ++i) {
                    static constexpr std::array<qop::ParamId, 3> switches{qop::Mode, qop::Source, qop::SendTo};
                    const std::size_t param =
                        load.chance(0.33) ? switches[load.below(switches.size())] : load.below(qop::pumoParams.size());
                    instance->control(param) = randomControl(load, param);
                }
                const std::uint32_t frames = load.blockFrames();
                const std::uint32_t sidechainPorts = load.below(3);
                const bool inPlace = load.chance(0.2);
                {
                    // The draws above are finished before the stretch opens, so it contains
                    // nothing but the host's port connections and the plug-in's run.
                    const AudioCallback callback;
                    instance->run(frames, sidechainPorts, inPlace);
                }
                ++figures.processCalls;
                figures.frames += frames;
                ++calls;
            }
            if (load.chance(0.005)) { // a project load on the main thread, between blocks
                StoredState state;
                // As in the CLAP run, the state may return to the instance that saved it or go to
                // the other one. It lives until the restore has returned, which retrieve's pointer
                // relies on.
                instances[load.below(2)]->save(state);
                instances[load.below(2)]->restore(state);
            }
        }
    }
    const CallbackCounts after = rtproof::countsOfThisThread();
    figures.counts = {after.allocations - before.allocations, after.frees - before.frees, after.locks - before.locks,
                      after.syscalls - before.syscalls};
    figures.print("LV2 module under a random host");
    EXPECT_EQ(figures.processCalls, target);
    // Compares all four counters with zero, so a single allocation, free, lock or syscall() inside
    // any block fails the run. The figures are printed first and so appear in either case.
    EXPECT_EQ(figures.counts, CallbackCounts{});
}

} // namespace
