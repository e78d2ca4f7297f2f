/*
 * Exercises the host-side helpers by calling their CLAP function tables the way a plug-in would,
 * with no plug-in loaded. The stream tests pair settings with the return values expected from
 * successive calls and then compare the bytes that went through. Cases in a loop make fresh
 * objects, so counts and logs from one do not reach the next.
 */
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testhost {
namespace {

// One scripted series of reads: results holds the expected return of each successive call, so its
// length also sets how many reads are made. An unset optional leaves that kind of failure out.
struct ReadCase {
    std::size_t chunkSize;
    std::uint64_t request;
    std::optional<std::size_t> failAfterBytes;
    std::optional<int> failOnCall;
    std::vector<std::int64_t> results;
};

TEST(InputStream, DeliversChunksAndFailsWhereTold) {
    const std::string bytes = "0123456789";
    // Chunk 3 caps requests of 4, so ten bytes arrive as 3 + 3 + 3 + 1, and then 0 marks the end.
    // With failAfterBytes 5 the second read is cut to 2, since 3 + 2 = 5, and the third returns
    // -1. failOnCall counts from 1 and spoils one call: the read after it returns 0, as all ten
    // bytes had already been delivered.
    const std::vector<ReadCase> cases{
        {3, 4, std::nullopt, std::nullopt, {3, 3, 3, 1, 0}},
        {unlimitedChunk, 4, std::nullopt, std::nullopt, {4, 4, 2, 0}},
        {3, 100, 5, std::nullopt, {3, 2, -1}},
        {unlimitedChunk, 100, 0, std::nullopt, {-1}},
        {unlimitedChunk, 100, std::nullopt, 2, {10, -1, 0}},
    };
    for (const ReadCase& c : cases) {
        InputStream stream(bytes, c.chunkSize);
        stream.failAfterBytes = c.failAfterBytes;
        stream.failOnCall = c.failOnCall;
        const clap_istream_t* clap = stream.clapStream();
        std::string received;
        for (const std::int64_t expected : c.results) {
            std::string buffer(static_cast<std::size_t>(c.request), '\0');
            const std::int64_t got = clap->read(clap, buffer.data(), c.request);
            ASSERT_EQ(got, expected) << "read " << stream.calls << " with chunk " << c.chunkSize;
            // A result of 0 or -1 must append nothing; -1 converted to size_t would be a huge
            // count and append the whole buffer.
            received.append(buffer, 0, got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        EXPECT_EQ(received, bytes.substr(0, stream.delivered()));
    }
}

struct WriteCase {
    std::size_t chunkSize;
    std::optional<int> zeroOnCall;
    std::optional<int> failOnCall;
    std::vector<std::int64_t> results; // writing the rest each time until done or refused
};

TEST(OutputStream, AcceptsChunksAndRefusesWhereTold) {
    const std::string bytes = "0123456789";
    // Chunk 4 splits ten bytes into 4 + 4 + 2. With zeroOnCall 2 the first four bytes get through
    // and the next call accepts none, so "0123" is kept; failOnCall 1 leaves the stream empty.
    const std::vector<WriteCase> cases{
        {unlimitedChunk, std::nullopt, std::nullopt, {10}},
        {4, std::nullopt, std::nullopt, {4, 4, 2}},
        {4, 2, std::nullopt, {4, 0}},
        {4, std::nullopt, 1, {-1}},
    };
    for (const WriteCase& c : cases) {
        OutputStream stream(c.chunkSize);
        stream.zeroOnCall = c.zeroOnCall;
        stream.failOnCall = c.failOnCall;
        const clap_ostream_t* clap = stream.clapStream();
        std::vector<std::int64_t> results;
        std::size_t written = 0;
        // Each call offers all that remains. The loop ends when everything is taken or at the
        // first result of 0 or below, which is recorded before the break so that it can be
        // compared too.
        while (written < bytes.size()) {
            const std::int64_t got = clap->write(clap, bytes.data() + written, bytes.size() - written);
            results.push_back(got);
            if (got <= 0) {
                break;
            }
            written += static_cast<std::size_t>(got);
        }
        EXPECT_EQ(results, c.results) << "chunk " << c.chunkSize;
        EXPECT_EQ(stream.bytes, bytes.substr(0, written));
    }
}

TEST(InputEvents, DeliversAlignedTypedEventsInOrder) {
    struct Odd {
        clap_event_header_t header;
        char tail[5];
    };
    // An event outside the core space with an uneven payload: 16 header bytes and 5 more make 21,
    // padded to 24 by alignment. The store knows no such type, so the copy has to go by
    // header.size.
    const Odd odd{{sizeof(Odd), 7, 42, 3, 0}, {'a', 'b', 'c', 'd', 'e'}};
    InputEvents events;
    events.paramValue(0, 5, 0.25).noteOn(1).transport(2, clap_event_transport_t{}).gestureBegin(3, 5).push(odd.header);

    const clap_input_events_t* list = events.clapEvents();
    ASSERT_EQ(list->size(list), 5u);
    const std::vector<std::uint16_t> types{CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_NOTE_ON, CLAP_EVENT_TRANSPORT,
                                           CLAP_EVENT_PARAM_GESTURE_BEGIN, 3};
    for (std::uint32_t index = 0; index < types.size(); ++index) {
        const clap_event_header_t* event = list->get(list, index);
        // The casts to typed structs below depend on this alignment, also for an event that
        // follows one of a different size.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(event) % alignof(std::max_align_t), 0u);
        EXPECT_EQ(event->type, types[index]);
        // The first four events were pushed with times equal to their index; the last one carries
        // its own time, 7.
        EXPECT_EQ(event->time, index == 4 ? 7u : index);
    }
    EXPECT_EQ(list->get(list, 5), nullptr);

    const auto* value = reinterpret_cast<const clap_event_param_value_t*>(list->get(list, 0));
    EXPECT_EQ(value->header.size, sizeof(clap_event_param_value_t));
    EXPECT_EQ(value->param_id, 5u);
    EXPECT_EQ(value->value, 0.25);
    EXPECT_EQ(value->note_id, -1);
    const auto* copied = reinterpret_cast<const Odd*>(list->get(list, 4));
    EXPECT_EQ(copied->header.space_id, 42);
    EXPECT_EQ(std::string(copied->tail, sizeof(copied->tail)), "abcde");
}

TEST(OutputEvents, KeepsPushesAndReadsThemBackByType) {
    InputEvents source;
    source.paramValue(0, 1, 0.5).gestureEnd(1, 1).paramValue(2, 2, 0.75);
    OutputEvents events;
    const clap_output_events_t* list = events.clapEvents();
    for (std::uint32_t index = 0; index < source.size(); ++index) {
        EXPECT_TRUE(list->try_push(list, source.clapEvents()->get(source.clapEvents(), index)));
    }
    events.refusePushes = true;
    EXPECT_FALSE(list->try_push(list, &events.at(0)));

    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(events.refusedPushes, 1);
    // The matches are the events at 0 and 2, with the gesture at 1 skipped. The pointers reach
    // into the store, so they hold until the next push or clear.
    const auto values = events.ofType<clap_event_param_value_t>(CLAP_EVENT_PARAM_VALUE);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0]->param_id, 1u);
    EXPECT_EQ(values[1]->value, 0.75);
    EXPECT_EQ(events.as<clap_event_param_gesture_t>(1).header.type, CLAP_EVENT_PARAM_GESTURE_END);
    // The stored gesture's size is below that of a transport event, so as() throws before it
    // casts.
    EXPECT_THROW((void)events.as<clap_event_transport_t>(1), std::length_error);
}

TEST(ProcessBuffers, SharesOnlyPortZeroChannelsWhenInPlace) {
    for (const bool inPlace : {false, true}) {
        // The output has three channels and input port 0 has two, so in place channels 0 and 1 are
        // shared while channel 2 needs storage of its own, not that of input port 1.
        ProcessBuffers buffers({2, 1}, {3}, 16, inPlace);
        ASSERT_EQ(buffers.inputPorts().size(), 2u);
        ASSERT_EQ(buffers.outputPorts().size(), 1u);
        EXPECT_EQ(buffers.outputPorts()[0].channel_count, 3u);
        EXPECT_EQ(buffers.output(0, 1).size(), 16u);
        EXPECT_EQ(buffers.output(0, 0).data() == buffers.input(0, 0).data(), inPlace);
        EXPECT_EQ(buffers.output(0, 1).data() == buffers.input(0, 1).data(), inPlace);
        EXPECT_NE(buffers.output(0, 2).data(), buffers.input(1, 0).data());
        // What a test fills through input() must be the same memory the plug-in reads through
        // data32.
        EXPECT_EQ(buffers.inputPorts()[1].data32[0], buffers.input(1, 0).data());
        EXPECT_THROW((void)buffers.input(0, 2), std::out_of_range);
    }
}

TEST(TestHost, AnswersOnlyTheExtensionsOffered) {
    // Pointers to members let one loop switch off just the field that belongs to each id.
    const std::vector<std::pair<const char*, bool TestHost::Offers::*>> cases{
        {CLAP_EXT_PARAMS, &TestHost::Offers::params},
        {CLAP_EXT_LATENCY, &TestHost::Offers::latency},
        {CLAP_EXT_GUI, &TestHost::Offers::gui},
        {CLAP_EXT_TIMER_SUPPORT, &TestHost::Offers::timerSupport},
        {CLAP_EXT_CONTEXT_MENU, &TestHost::Offers::contextMenu},
        {CLAP_EXT_CONTEXT_MENU_COMPAT, &TestHost::Offers::contextMenuCompat},
    };
    for (const auto& [id, offer] : cases) {
        TestHost host;
        const clap_host_t* clap = host.clapHost();
        EXPECT_NE(clap->get_extension(clap, id), nullptr) << id;
        host.offers.*offer = false;
        EXPECT_EQ(clap->get_extension(clap, id), nullptr) << id;
        EXPECT_EQ(host.extensionQueries, (std::vector<std::string>{id, id}));
    }
}

TEST(TestHost, RecordsTimersAndMenuActions) {
    TestHost host;
    const clap_host_t* clap = host.clapHost();
    const auto* timers =
        static_cast<const clap_host_timer_support_t*>(clap->get_extension(clap, CLAP_EXT_TIMER_SUPPORT));
    clap_id first = CLAP_INVALID_ID;
    clap_id second = CLAP_INVALID_ID;
    ASSERT_TRUE(timers->register_timer(clap, 30, &first));
    ASSERT_TRUE(timers->register_timer(clap, 50, &second));
    EXPECT_LT(first, second);
    EXPECT_TRUE(timers->unregister_timer(clap, first));
    // The call before erased the id, so the repeat answers false, yet both calls appear in
    // timerUnregistrations.
    EXPECT_FALSE(timers->unregister_timer(clap, first));
    EXPECT_EQ(host.timers, (std::map<clap_id, std::uint32_t>{{second, 50}}));
    EXPECT_EQ(host.timerRegistrations, (std::vector<std::uint32_t>{30, 50}));
    EXPECT_EQ(host.timerUnregistrations, (std::vector<clap_id>{first, first}));

    const auto* menu = static_cast<const clap_host_context_menu_t*>(clap->get_extension(clap, CLAP_EXT_CONTEXT_MENU));
    MenuRecorder recorder;
    const clap_context_menu_target_t target{CLAP_CONTEXT_MENU_TARGET_KIND_PARAM, 4};
    // With populateMenu unset the recorder receives no item, which the count of 2 further down
    // relies on.
    EXPECT_FALSE(menu->populate(clap, &target, recorder.clapBuilder()));
    host.populateMenu = [](const clap_context_menu_target_t* asked, const clap_context_menu_builder_t* builder) {
        // The target's id is passed on as the action id, so 4 must come back from the recorder.
        // The separator is added only if the entry was accepted.
        const clap_context_menu_entry_t entry{"Reset", true, asked->id};
        return builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_ENTRY, &entry) &&
               builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_SEPARATOR, nullptr);
    };
    EXPECT_TRUE(menu->populate(clap, &target, recorder.clapBuilder()));
    ASSERT_EQ(recorder.items.size(), 2u);
    EXPECT_EQ(recorder.items[0].label, "Reset");
    EXPECT_EQ(recorder.items[0].actionId, 4u);
    EXPECT_EQ(recorder.items[1].kind, CLAP_CONTEXT_MENU_ITEM_SEPARATOR);

    EXPECT_TRUE(menu->perform(clap, &target, 9));
    EXPECT_TRUE(menu->perform(clap, nullptr, 1));
    EXPECT_EQ(host.menuActions,
              (std::vector<TestHost::MenuAction>{{CLAP_CONTEXT_MENU_TARGET_KIND_PARAM, 4, 9},
                                                 {CLAP_CONTEXT_MENU_TARGET_KIND_GLOBAL, CLAP_INVALID_ID, 1}}));
}

TEST(ClapModule, ReportsAMissingModule) {
    // A failed load is reported through an empty value and an error text, which must name the file
    // that was asked for.
    const tools::Loaded<tools::ClapModule> loaded = tools::ClapModule::load("/nonexistent/Missing.clap");
    EXPECT_FALSE(loaded.value);
    EXPECT_NE(loaded.error.find("Missing.clap"), std::string::npos) << loaded.error;
}

} // namespace
} // namespace testhost
