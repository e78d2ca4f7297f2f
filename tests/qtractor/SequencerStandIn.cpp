// A MIDI sequencer that is there and stays silent, preloaded into a host on a
// machine whose kernel has none: the host opens its engine on it, finds no
// other client, and never receives an event. Only the calls that reach the
// kernel are replaced; the ones that fill or read info records stay ALSA's own.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int firstClientId = 128;
constexpr int noMore = -ENOENT;

struct StandInSequencer {
    explicit StandInSequencer(int id) : clientId(id) {}
    ~StandInSequencer() {
        for (const int end : pipeEnds) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
    StandInSequencer(const StandInSequencer&) = delete;
    StandInSequencer& operator=(const StandInSequencer&) = delete;

    int clientId;
    int nextPort = 0;
    // Hosts poll the read end for input: it never becomes readable while the
    // write end stays open, so their input loops wait for their timeouts.
    int pipeEnds[2] = {-1, -1};
};

StandInSequencer* standIn(snd_seq_t* handle) {
    return reinterpret_cast<StandInSequencer*>(handle);
}

} // namespace

extern "C" {

int snd_seq_open(snd_seq_t** handle, const char*, int, int) {
    static int clients = 0;
    auto sequencer = std::make_unique<StandInSequencer>(firstClientId + clients++);
    if (::pipe2(sequencer->pipeEnds, O_CLOEXEC) != 0) {
        return -errno;
    }
    // The caller owns it until snd_seq_close.
    *handle = reinterpret_cast<snd_seq_t*>(sequencer.release());
    return 0;
}

int snd_seq_close(snd_seq_t* handle) {
    const std::unique_ptr<StandInSequencer> sequencer(standIn(handle));
    return 0;
}

int snd_seq_client_id(snd_seq_t* handle) {
    return standIn(handle)->clientId;
}
int snd_seq_set_client_name(snd_seq_t*, const char*) {
    return 0;
}

int snd_seq_poll_descriptors_count(snd_seq_t*, short) {
    return 1;
}
int snd_seq_poll_descriptors(snd_seq_t* handle, pollfd* descriptors, unsigned int space, short events) {
    if (space < 1) {
        return 0;
    }
    descriptors[0] = {standIn(handle)->pipeEnds[0], events, 0};
    return 1;
}

int snd_seq_create_simple_port(snd_seq_t* handle, const char*, unsigned int, unsigned int) {
    return standIn(handle)->nextPort++;
}
int snd_seq_delete_simple_port(snd_seq_t*, int) {
    return 0;
}
int snd_seq_get_port_info(snd_seq_t*, int, snd_seq_port_info_t*) {
    return 0;
}
int snd_seq_set_port_info(snd_seq_t*, int, snd_seq_port_info_t*) {
    return 0;
}
int snd_seq_subscribe_port(snd_seq_t*, snd_seq_port_subscribe_t*) {
    return 0;
}
int snd_seq_unsubscribe_port(snd_seq_t*, snd_seq_port_subscribe_t*) {
    return 0;
}

// Nobody else is on this sequencer.
int snd_seq_get_any_client_info(snd_seq_t*, int, snd_seq_client_info_t*) {
    return noMore;
}
int snd_seq_get_any_port_info(snd_seq_t*, int, int, snd_seq_port_info_t*) {
    return noMore;
}
int snd_seq_query_next_client(snd_seq_t*, snd_seq_client_info_t*) {
    return noMore;
}
int snd_seq_query_next_port(snd_seq_t*, snd_seq_port_info_t*) {
    return noMore;
}
int snd_seq_query_port_subscribers(snd_seq_t*, snd_seq_query_subscribe_t*) {
    return noMore;
}

int snd_seq_alloc_queue(snd_seq_t*) {
    return 0;
}
int snd_seq_free_queue(snd_seq_t*, int) {
    return 0;
}
int snd_seq_control_queue(snd_seq_t*, int, int, int, snd_seq_event_t*) {
    return 0;
}
int snd_seq_get_queue_status(snd_seq_t*, int, snd_seq_queue_status_t*) {
    return 0;
}
int snd_seq_get_queue_tempo(snd_seq_t*, int, snd_seq_queue_tempo_t*) {
    return 0;
}
int snd_seq_set_queue_tempo(snd_seq_t*, int, snd_seq_queue_tempo_t*) {
    return 0;
}
int snd_seq_set_queue_timer(snd_seq_t*, int, snd_seq_queue_timer_t*) {
    return 0;
}

int snd_seq_event_input(snd_seq_t*, snd_seq_event_t** event) {
    *event = nullptr;
    return -EAGAIN;
}
int snd_seq_event_input_pending(snd_seq_t*, int) {
    return 0;
}
int snd_seq_event_output(snd_seq_t*, snd_seq_event_t*) {
    return 0;
}
int snd_seq_event_output_direct(snd_seq_t*, snd_seq_event_t*) {
    return sizeof(snd_seq_event_t);
}
int snd_seq_drain_output(snd_seq_t*) {
    return 0;
}
int snd_seq_drop_input(snd_seq_t*) {
    return 0;
}
int snd_seq_drop_output(snd_seq_t*) {
    return 0;
}
int snd_seq_remove_events(snd_seq_t*, snd_seq_remove_events_t*) {
    return 0;
}

} // extern "C"
