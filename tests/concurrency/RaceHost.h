#pragma once

// What the race tests share: a ducker as a host runs it, and a way to start
// an audio thread and the editor's work together.
#include "products/pumo/plugin/Pumo.h"
#include "tests/host/TestBuffers.h"
#include "tests/host/TestEvents.h"
#include "tests/host/TestHost.h"

#include <latch>
#include <thread>

namespace racetest {

// A qop::Pumo made, activated at 48 kHz and started through its CLAP
// callbacks. Host calls come from the editor's thread only.
class ActivePumo {
public:
    ActivePumo();
    ~ActivePumo();
    ActivePumo(const ActivePumo&) = delete;
    ActivePumo& operator=(const ActivePumo&) = delete;

    qop::Pumo& pumo() { return pumo_; }
    // The audio thread's calls.
    void process(testhost::ProcessBuffers& buffers, const testhost::InputEvents& in, testhost::OutputEvents& out);
    void flush(const testhost::InputEvents& in, testhost::OutputEvents& out);

private:
    testhost::TestHost host_;
    qop::Pumo pumo_;
    const clap_plugin* plugin_;
    const clap_plugin_params* params_;
};

// Runs audio on a thread of its own and editor on this one, released
// together so that they overlap from their first step.
template <class Audio, class Editor> void runTogether(Audio&& audio, Editor&& editor) {
    std::latch start(2);
    std::thread thread([&] {
        start.arrive_and_wait();
        audio();
    });
    start.arrive_and_wait();
    editor();
    thread.join();
}

} // namespace racetest
