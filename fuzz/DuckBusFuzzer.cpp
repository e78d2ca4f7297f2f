// A hostile duck bus: anyone of our user may write anything into the shared
// block. Between the blocks of a sending and a ducking instance, fuzz bytes
// go into the block through a mapping of our own: raw bytes anywhere, and
// sequences, tagged entries, listener slots, senders' runs and positioned
// peaks that look almost right.
// Nothing may crash, touch memory outside the block (the rest of each
// instance's last page is poisoned for AddressSanitizer) or give finite
// input an output that is no number.
#include "fuzz/FuzzHost.h"
#include "products/pumo/bus/DuckBus.h"
#include "products/pumo/tables/PumoParams.h"

#include <sanitizer/asan_interface.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int maxSteps = 48;
constexpr std::uint32_t maxBlockFrames = 1024;

std::string busName;
std::byte* hostile = nullptr;

std::string objectName() {
    return qop::busObjectName(busName);
}

void removeBus() {
    qop::removeBusObject(busName);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "duck bus fuzzer: %s\n", what);
    std::abort();
}

// Created here first, so the instances open the object as it stands.
std::byte* mapHostileView() {
    const int fd = ::shm_open(objectName().c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(qop::busBytes)) != 0)
        fail("cannot make the bus");
    void* address = ::mmap(nullptr, qop::busBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (address == MAP_FAILED)
        fail("cannot map the bus");
    return static_cast<std::byte*>(address);
}

// Poisons, for as long as it lives, the page remainder behind the block in
// every mapping of the bus but our own: the instances' mappings.
class PoisonedTails {
public:
    PoisonedTails() {
        std::ifstream maps("/proc/self/maps");
        const std::string path = "/dev/shm" + objectName();
        for (std::string line; std::getline(maps, line);) {
            if (!line.ends_with(path))
                continue;
            std::uintptr_t start = 0;
            std::uintptr_t end = 0;
            char dash = 0;
            std::istringstream(line) >> std::hex >> start >> dash >> end;
            if (reinterpret_cast<std::byte*>(start) == hostile || end <= start + qop::busBytes)
                continue;
            tails_.push_back({reinterpret_cast<void*>(start + qop::busBytes), end - start - qop::busBytes});
            ASAN_POISON_MEMORY_REGION(tails_.back().address, tails_.back().size);
        }
        if (tails_.size() != 2)
            fail("the instances' mappings are not where they should be");
    }
    ~PoisonedTails() {
        for (const Tail& tail : tails_)
            ASAN_UNPOISON_MEMORY_REGION(tail.address, tail.size);
    }
    PoisonedTails(const PoisonedTails&) = delete;
    PoisonedTails& operator=(const PoisonedTails&) = delete;

private:
    struct Tail {
        void* address;
        std::size_t size;
    };
    std::vector<Tail> tails_;
};

template <typename T> T readWord(std::size_t offset) {
    T value{};
    std::memcpy(&value, hostile + offset, sizeof value);
    return value;
}

template <typename T> void writeWord(std::size_t offset, T value) {
    std::memcpy(hostile + offset, &value, sizeof value);
}

std::size_t channelOffset(FuzzedDataProvider& data) {
    return qop::bus::channelsOffset +
           data.ConsumeIntegralInRange<std::size_t>(0, qop::bus::letterCount - 1) * qop::bus::channelBytes;
}

std::size_t senderOffset(FuzzedDataProvider& data) {
    return qop::bus::senderSlotsOffset +
           data.ConsumeIntegralInRange<std::size_t>(0, qop::bus::senderSlotCount - 1) * qop::bus::senderSlotBytes;
}

// Timeline positions near those the instances play at, or anywhere.
std::int64_t nearPlayedPeak(FuzzedDataProvider& data) {
    return data.ConsumeBool() ? data.ConsumeIntegral<std::int64_t>()
                              : data.ConsumeIntegralInRange<std::int64_t>(-100, 100 + maxSteps * maxBlockFrames / 32);
}

void writeRawBytes(FuzzedDataProvider& data) {
    const auto offset = data.ConsumeIntegralInRange<std::size_t>(0, qop::busBytes - 1);
    const auto length = data.ConsumeIntegralInRange<std::size_t>(1, qop::busBytes - offset);
    const std::vector<std::uint8_t> bytes = data.ConsumeBytes<std::uint8_t>(length);
    if (!bytes.empty())
        std::memcpy(hostile + offset, bytes.data(), bytes.size());
}

// A sequence anywhere, or near where it stands (behind readers, far ahead).
void writeSequence(FuzzedDataProvider& data) {
    const std::size_t channel = channelOffset(data);
    const auto current = readWord<std::uint64_t>(channel);
    const std::uint64_t sequence = data.ConsumeBool() ? data.ConsumeIntegral<std::uint64_t>()
                                                      : current + data.ConsumeIntegralInRange<std::int64_t>(-600, 600);
    writeWord(channel, sequence);
}

// An entry whose tag matches a position near the sequence, so that readers
// take its level: any bits, NaN, infinities and negatives included.
void writeTaggedEntry(FuzzedDataProvider& data) {
    const std::size_t channel = channelOffset(data);
    const std::uint64_t position =
        readWord<std::uint64_t>(channel) + data.ConsumeIntegralInRange<std::int64_t>(-300, 300);
    const std::uint64_t word = (position << 32) | data.ConsumeIntegral<std::uint32_t>();
    writeWord(channel + qop::bus::entriesOffset + (position % qop::bus::entryCount) * qop::bus::entryBytes, word);
}

// A listener slot with any owner and letter and a heartbeat near now or anywhere.
void writeSlot(FuzzedDataProvider& data) {
    const std::size_t slot = qop::bus::slotsOffset +
                             data.ConsumeIntegralInRange<std::size_t>(0, qop::bus::slotCount - 1) * qop::bus::slotBytes;
    if (data.ConsumeBool())
        writeWord(slot, data.ConsumeIntegral<std::uint64_t>());
    writeWord(slot + qop::bus::slotLetterOffset, data.ConsumeIntegralInRange<std::int32_t>(-2, 5));
    const std::int64_t heartbeat = data.ConsumeBool()
                                       ? data.ConsumeIntegral<std::int64_t>()
                                       : qop::monotonicMs() + data.ConsumeIntegralInRange<std::int64_t>(-3000, 3000);
    writeWord(slot + qop::bus::slotHeartbeatOffset, heartbeat);
}

// A sender slot's runs, in peaks near the played ones or anywhere.
void writeSenderRuns(FuzzedDataProvider& data) {
    const std::size_t sender = senderOffset(data);
    for (const std::size_t word :
         {qop::bus::runStartOffset, qop::bus::runEndOffset, qop::bus::previousStartOffset, qop::bus::previousEndOffset})
        if (data.ConsumeBool())
            writeWord(sender + word, nearPlayedPeak(data));
}

// A positioned peak tagged as the ducker would take it: any level bits.
void writeSenderPeak(FuzzedDataProvider& data) {
    const std::size_t sender = senderOffset(data);
    const std::int64_t k = nearPlayedPeak(data);
    const std::uint64_t word = (static_cast<std::uint64_t>(k) << 32) | data.ConsumeIntegral<std::uint32_t>();
    const auto index = static_cast<std::size_t>(static_cast<std::uint64_t>(k) % qop::bus::peaksPerSender);
    writeWord(sender + qop::bus::senderHeaderBytes + index * qop::bus::entryBytes, word);
}

// A playing timeline where the session's last block ended, a jump, or fuzzed.
clap_event_transport blockTransport(FuzzedDataProvider& data, std::int64_t& nextFrame, double sampleRate) {
    clap_event_transport transport = fuzz::fuzzTransport(data);
    if (data.ConsumeBool()) {
        if (data.ConsumeBool())
            nextFrame = data.ConsumeIntegralInRange<std::int64_t>(-4096, 1 << 20);
        transport.flags = CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
        transport.song_pos_seconds =
            static_cast<clap_sectime>(static_cast<double>(nextFrame) / sampleRate * CLAP_SECTIME_FACTOR);
    }
    return transport;
}

// A sender on a letter or a ducker listening to one, with a timeline or
// without; the fuzzed events may change that within the block.
void processBlock(FuzzedDataProvider& data, fuzz::Session& session, bool sends, std::int64_t& nextFrame,
                  double sampleRate) {
    const auto frames = data.ConsumeIntegralInRange<std::uint32_t>(0, maxBlockFrames);
    fuzz::AudioPorts ports(frames, 0, data.ConsumeBool());
    fuzz::fillSignal(data, ports.input(0), false);
    fuzz::fillSignal(data, ports.input(1), false);
    fuzz::EventList events;
    const auto letter = data.ConsumeIntegralInRange<int>(0, 3);
    events.paramValue(0, qop::Mode, sends ? 1.0 : 0.0);
    events.paramValue(0, sends ? qop::SendTo : qop::Source, sends ? letter : letter + 2);
    events.paramValue(0, qop::Lookahead, data.ConsumeBool() ? 1.0 : 0.0);
    fuzz::addEvents(data, events, frames);
    const bool withTransport = data.ConsumeBool();
    const clap_event_transport transport = blockTransport(data, nextFrame, sampleRate);
    session.process(ports, events, withTransport ? &transport : nullptr);
    nextFrame += frames;
    if (!fuzz::allFinite(ports.output(0)) || !fuzz::allFinite(ports.output(1)))
        fail("finite input gave output that is no number");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A bus of this process alone: runs in parallel never meet.
    busName = "pumo-fuzz-bus-" + std::to_string(::getpid());
    ::setenv("KIT_BUS", busName.c_str(), 1);
    std::atexit(removeBus);
    hostile = mapHostileView();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    // The last input may have forged the header: new instances would rightly refuse the block.
    writeWord(qop::bus::magicOffset, qop::bus::magic);
    writeWord(qop::bus::versionOffset, qop::bus::layoutVersion);
    writeWord(qop::bus::sizeOffset, std::uint64_t{qop::busBytes});
    const double sampleRate = fuzz::fuzzSampleRate(data);
    fuzz::Session sender(sampleRate);
    fuzz::Session ducker(sampleRate);
    const PoisonedTails guard;
    std::int64_t senderFrame = 0;
    std::int64_t duckerFrame = 0;
    for (int step = 0; step < maxSteps && data.remaining_bytes() > 0; ++step) {
        switch (data.ConsumeIntegralInRange<int>(0, 8)) {
        case 0:
            writeRawBytes(data);
            break;
        case 1:
            writeSequence(data);
            break;
        case 2:
            writeTaggedEntry(data);
            break;
        case 3:
            writeSlot(data);
            break;
        case 4:
            processBlock(data, sender, true, senderFrame, sampleRate);
            break;
        case 5:
            processBlock(data, ducker, false, duckerFrame, sampleRate);
            break;
        case 6:
            writeSenderRuns(data);
            break;
        case 7:
            writeSenderPeak(data);
            break;
        default:
            (data.ConsumeBool() ? sender : ducker).engine().senderStatus();
            break;
        }
    }
    return 0;
}
