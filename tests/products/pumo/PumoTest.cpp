// The product's answers to the core, checked on the object itself.
#include "products/pumo/Pumo.h"
#include "products/pumo/PumoDescriptor.h"
#include "products/pumo/PumoParams.h"
#include "tests/host/TestHost.h"
#include "tests/products/pumo/BusFixture.h"
#include "tests/products/pumo/UniqueBus.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

class PumoTest : public ::testing::Test {
protected:
    testhost::TestHost host;
    qop::Pumo pumo{host.clapHost(), &qop::pumoDescriptor};
};

TEST_F(PumoTest, ViewVariantFollowsTheMode) {
    EXPECT_EQ(pumo.viewVariant(), 0);
    pumo.setParam(qop::Mode, 1);
    EXPECT_EQ(pumo.viewVariant(), 1);
}

TEST_F(PumoTest, ParameterTableReadsAsDesigned) {
    const kit::ParamInfo& release = qop::pumoParams[qop::Release];
    EXPECT_DOUBLE_EQ(release.fromNormalized(0.5), 100.0);
    for (const kit::ParamInfo& record : qop::pumoParams) {
        EXPECT_FALSE(record.help.empty()) << record.key;
        EXPECT_EQ(record.id, static_cast<std::uint32_t>(&record - qop::pumoParams.data()));
    }
    EXPECT_EQ(pumo.paramText(qop::pumoParams[qop::Source], 1), "Input");
}

TEST_F(PumoTest, MenusResetToTheDefaultText) {
    EXPECT_EQ(pumo.paramMenu(qop::Depth).at(0).label, "Reset to -12.0 dB");
    EXPECT_EQ(pumo.paramMenu(qop::Mode).at(0).label, "Reset to Duck");
    EXPECT_EQ(pumo.paramMenu(qop::Release).at(0).label, "Reset to 150 ms");
}

// Duck instances on a letter, seen from a sender of the same bus.
class SenderStatusTest : public ::testing::Test {
protected:
    static void runBlock(qop::Pumo& pumo, const kit::Transport& transport = {}) {
        std::array<float, 64> in{}, out{};
        kit::ProcessBlock block{in.data(), in.data(), out.data(), out.data(), 64, nullptr, nullptr, transport};
        pumo.process(block);
    }

    const pumotest::UniqueBus bus{"status"};
    testhost::TestHost host;
};

TEST_F(SenderStatusTest, CountsDuckersOnTheSendingLetter) {
    qop::Pumo sender(host.clapHost(), &qop::pumoDescriptor);
    qop::Pumo ducker(host.clapHost(), &qop::pumoDescriptor);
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
    qop::Pumo pumo(host.clapHost(), &qop::pumoDescriptor);
    pumo.activate(48000);
    runBlock(pumo);
    pumo.setParam(qop::Mode, 1);
    EXPECT_EQ(pumo.senderStatus().text, "Nothing ducks on A");

    qop::Pumo ducker(host.clapHost(), &qop::pumoDescriptor);
    ducker.activate(48000);
    runBlock(ducker);
    EXPECT_EQ(pumo.senderStatus().text, "1 ducking on A");
}

// Both say when a letter runs on the newest peaks for want of a timeline.
TEST_F(SenderStatusTest, SenderAndLookaheadTellWhetherTheTimelinePlays) {
    qop::Pumo sender(host.clapHost(), &qop::pumoDescriptor);
    qop::Pumo ducker(host.clapHost(), &qop::pumoDescriptor);
    sender.setParam(qop::Mode, 1);
    sender.activate(48000);
    ducker.activate(48000);
    EXPECT_EQ(ducker.duckerStatus().text, "Exact on A");
    for (const bool playing : {false, true, false}) {
        kit::Transport transport;
        if (playing)
            transport.position = 4096;
        runBlock(sender, transport);
        runBlock(ducker, transport);
        EXPECT_EQ(sender.senderStatus().text, playing ? "1 ducking on A" : "1 ducking on A, no timeline: newest peaks");
        EXPECT_EQ(ducker.duckerStatus().text, playing ? "Exact on A" : "A: no timeline: newest peaks");
        EXPECT_EQ(ducker.duckerStatus().lit, playing);
    }
    ducker.setParam(qop::Lookahead, 0);
    EXPECT_EQ(ducker.duckerStatus().text, "");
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
    qop::Pumo sender(host.clapHost(), &qop::pumoDescriptor);
    sender.setParam(qop::Mode, 1);
    EXPECT_EQ(sender.senderStatus().text, "Nothing ducks on A");

    qop::Pumo ducker(host.clapHost(), &qop::pumoDescriptor);
    ducker.activate(48000);
    runBlock(ducker);
    EXPECT_EQ(sender.senderStatus().text, "1 ducking on A");
}

} // namespace
