// The product's answers to the core, checked on the object itself.
#include "products/pumo/plugin/Pumo.h"
#include "products/pumo/tables/PumoDescriptor.h"
#include "products/pumo/tables/PumoParams.h"
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

namespace {

// Asks a qop::Pumo that is never activated for its view variant, parameter texts and reset
// entries, and checks the parameter table directly. The host is a member before the plug-in, which
// takes its pointer, so it is built first and destroyed last.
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
    // On a logarithmic range of 10 to 1000 the middle is sqrt(10 * 1000) = 100; a linear one would
    // give 505.
    EXPECT_DOUBLE_EQ(release.fromNormalized(0.5), 100.0);
    for (const kit::ParamInfo& record : qop::pumoParams) {
        EXPECT_FALSE(record.help.empty()) << record.key;
        // Enumerators such as qop::Release index this table, so an id has to equal its record's
        // position.
        EXPECT_EQ(record.id, static_cast<std::uint32_t>(&record - qop::pumoParams.data()));
    }
    EXPECT_EQ(pumo.paramText(qop::pumoParams[qop::Source], 1), "Input");
}

TEST_F(PumoTest, MenusResetToTheDefaultText) {
    EXPECT_EQ(pumo.paramMenu(qop::Depth).at(0).label, "Reset to -12.0 dB");
    EXPECT_EQ(pumo.paramMenu(qop::Mode).at(0).label, "Reset to Duck");
    EXPECT_EQ(pumo.paramMenu(qop::Release).at(0).label, "Reset to 150 ms");
}

} // namespace
