// What a sending instance's status line says of the duckers on its letter.
#include "products/pumo/engine/DuckEngine.h"
#include "products/pumo/tables/PumoParams.h"
#include "tests/products/pumo/engine/BusFixture.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Duck instances on a letter, seen from a sender of the same bus.
class SenderStatusTest : public ::testing::Test {
protected:
    // An instance's parameters and engine, on the test's bus.
    struct Instance {
        kit::ParamStore params{qop::pumoParams};
        qop::DuckEngine engine{params, qop::busNameFromEnvironment()};

        void setParam(qop::ParamId id, double value) { params.set(id, value); }
        void activate(double sampleRate) { engine.activate(sampleRate, 0); }
        qop::SenderStatus senderStatus() const { return engine.senderStatus(); }
    };

    static void runBlock(Instance& instance, const kit::Transport& transport = {}) {
        std::array<float, 64> in{}, out{};
        instance.engine.process({in.data(), in.data(), out.data(), out.data(), 64, nullptr, nullptr, transport});
    }

    const pumotest::UniqueBus bus{"status"};
};

// Both say when a letter runs on the newest peaks for want of a timeline.
TEST_F(SenderStatusTest, SenderAndLookaheadTellWhetherTheTimelinePlays) {
    Instance sender;
    Instance ducker;
    sender.setParam(qop::Mode, 1);
    sender.activate(48000);
    ducker.activate(48000);
    EXPECT_EQ(ducker.engine.duckerStatus().text, "Exact on A");
    for (const bool playing : {false, true, false}) {
        kit::Transport transport;
        if (playing)
            transport.position = 4096;
        runBlock(sender, transport);
        runBlock(ducker, transport);
        EXPECT_EQ(sender.senderStatus().text, playing ? "1 ducking on A" : "1 ducking on A, no timeline: newest peaks");
        EXPECT_EQ(ducker.engine.duckerStatus().text, playing ? "Exact on A" : "A: no timeline: newest peaks");
        EXPECT_EQ(ducker.engine.duckerStatus().lit, playing);
    }
    ducker.setParam(qop::Lookahead, 0);
    EXPECT_EQ(ducker.engine.duckerStatus().text, "");
}

TEST_F(SenderStatusTest, CountsDuckersOnTheSendingLetter) {
    Instance sender;
    Instance ducker;
    sender.setParam(qop::Mode, 1);
    sender.activate(48000);
    ducker.activate(48000);
    EXPECT_EQ(sender.senderStatus().text, "Nothing ducks on A");
    EXPECT_FALSE(sender.senderStatus().lit);

    runBlock(ducker);
    EXPECT_EQ(sender.senderStatus().text, "1 ducking on A");
    EXPECT_TRUE(sender.senderStatus().lit);

    sender.setParam(qop::SendTo, 1);
    EXPECT_EQ(sender.senderStatus().text, "Nothing ducks on B");
    ducker.setParam(qop::Source, 3);
    runBlock(ducker);
    EXPECT_EQ(sender.senderStatus().text, "1 ducking on B");

    ducker.setParam(qop::Source, 1); // its own input: no longer a listener
    runBlock(ducker);
    EXPECT_EQ(sender.senderStatus().text, "Nothing ducks on B");
}

// Its editor shows the status before the audio thread's next block gives
// up the slot it held while it ducked.
TEST_F(SenderStatusTest, AnInstanceSwitchedFromDuckToSendNeverCountsItself) {
    Instance pumo;
    pumo.activate(48000);
    runBlock(pumo);
    pumo.setParam(qop::Mode, 1);
    EXPECT_EQ(pumo.senderStatus().text, "Nothing ducks on A");

    Instance ducker;
    ducker.activate(48000);
    runBlock(ducker);
    EXPECT_EQ(pumo.senderStatus().text, "1 ducking on A");
}

// One write into every slot by another process of the user.
TEST_F(SenderStatusTest, ForgedHeartbeatsInTheFutureShowNoDuckers) {
    const qop::BusMapping forger = qop::BusMapping::open(bus.name());
    ASSERT_NE(forger.block(), nullptr);
    for (int slot = 0; slot < 32; ++slot) {
        qop::bustest::poke<std::uint64_t>(forger.block(), qop::bustest::slotAt(slot), 1);
        qop::bustest::poke<std::int64_t>(forger.block(), qop::bustest::slotAt(slot) + qop::bustest::slotHeartbeat,
                                         std::int64_t{1} << 62);
    }
    Instance sender;
    sender.setParam(qop::Mode, 1);
    EXPECT_EQ(sender.senderStatus().text, "Nothing ducks on A");

    Instance ducker;
    ducker.activate(48000);
    runBlock(ducker);
    EXPECT_EQ(sender.senderStatus().text, "1 ducking on A");
}

} // namespace
