/*
 * Checks how a parameter description clamps, rounds and normalises values, and how a store built
 * on a table of descriptions finds and changes them. The first tests share four constant
 * parameters, two stepped and two continuous, one of these logarithmic, and run tables of input
 * and expected output through them. The store tests use a separate table whose ids do not match
 * their positions, with a new store for each test.
 */
#include "kit/core/ParamInfo.h"
#include "kit/core/ParamStore.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace {

using kit::ParamInfo;
using kit::ParamUnit;

ParamInfo param(std::uint32_t id, std::string_view key, ParamUnit unit, double min, double max,
                double defaultValue = 0.0) {
    // Value-initialised, so fields not passed in, such as logarithmic, start out zero or at their
    // own defaults.
    ParamInfo info{};
    info.id = id;
    info.key = key;
    info.unit = unit;
    info.min = min;
    info.max = max;
    info.defaultValue = defaultValue;
    return info;
}

ParamInfo logarithmic(ParamInfo info) {
    info.logarithmic = true;
    return info;
}

const ParamInfo toggle = param(0, "toggle", ParamUnit::Toggle, 0.0, 1.0);
const ParamInfo choice = param(1, "choice", ParamUnit::Choice, 0.0, 3.0);
const ParamInfo logRange = logarithmic(param(2, "log", ParamUnit::Frequency, 10.0, 1000.0));
const ParamInfo linearRange = param(3, "linear", ParamUnit::Decibels, -24.0, 0.0);

// The parameter is held by reference, so it must outlive the case; the tables below refer to the
// constants above.
struct Case {
    const ParamInfo& info;
    double in;
    double out;
};

TEST(ParamInfo, ClampLimitsToTheRangeAndRoundsSteppedUnits) {
    // Halves go up, not to the nearest even number: 0.5 becomes 1 and 2.5 becomes 3. Continuous
    // parameters keep their fraction, as 123.4 shows.
    const Case cases[] = {
        {toggle, 1.6, 1.0},      {toggle, 0.5, 1.0},       {toggle, 0.49, 0.0},       {toggle, -2.0, 0.0},
        {choice, 1.5, 2.0},      {choice, 2.5, 3.0},       {choice, 9.0, 3.0},        {logRange, -3.0, 10.0},
        {logRange, 1e6, 1000.0}, {logRange, 123.4, 123.4}, {linearRange, -6.5, -6.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.info.key << " " << c.in);
        EXPECT_EQ(c.info.clampValue(c.in), c.out);
    }
    // NaN passes through clamping unchanged, so a caller that must not store it has to test for
    // it.
    EXPECT_TRUE(std::isnan(linearRange.clampValue(std::numeric_limits<double>::quiet_NaN())));
}

TEST(ParamInfo, NormalizedMappingFollowsTheScale) {
    // On the logarithmic range, 100 is one of the two decades from 10 to 1000, hence 0.5. On the
    // linear one, -6 is 18 of 24 above the minimum, hence 0.75. Stepped values are rounded first:
    // 1.4 becomes 1, a third of the way to 3.
    const Case toNormalized[] = {
        {logRange, 100.0, 0.5},    {logRange, 10.0, 0.0},   {logRange, 1.0, 0.0},     {logRange, 5000.0, 1.0},
        {linearRange, -6.0, 0.75}, {linearRange, 5.0, 1.0}, {choice, 1.4, 1.0 / 3.0}, {toggle, 0.7, 1.0},
    };
    for (const Case& c : toNormalized) {
        SCOPED_TRACE(testing::Message() << c.info.key << " to " << c.in);
        EXPECT_NEAR(c.info.toNormalized(c.in), c.out, 1e-12);
    }
    // The result is rounded after scaling: for choice, 0.4 gives 1.2 and then 1, while 0.5 gives
    // 1.5 and then 2. Inputs outside 0 to 1 end at the nearer limit.
    const Case fromNormalized[] = {
        {logRange, 0.5, 100.0}, {logRange, -1.0, 10.0}, {logRange, 2.0, 1000.0}, {linearRange, 0.25, -18.0},
        {choice, 0.4, 1.0},     {choice, 0.5, 2.0},     {toggle, 0.6, 1.0},
    };
    for (const Case& c : fromNormalized) {
        SCOPED_TRACE(testing::Message() << c.info.key << " from " << c.in);
        EXPECT_NEAR(c.info.fromNormalized(c.in), c.out, 1e-9);
    }
}

TEST(ParamInfo, NormalizedRoundTripIsStableAtTheEnds) {
    // The ends are compared exactly, because a logarithmic mapping could otherwise miss a limit by
    // a rounding error.
    for (const ParamInfo* info : {&toggle, &choice, &logRange, &linearRange}) {
        SCOPED_TRACE(info->key);
        EXPECT_EQ(info->fromNormalized(0.0), info->min);
        EXPECT_EQ(info->fromNormalized(1.0), info->max);
    }
    // Stepped parameters are left out since they cannot return 0.3: choice would turn it into 0.9,
    // then 1, then a third.
    for (const ParamInfo* info : {&logRange, &linearRange})
        EXPECT_NEAR(info->toNormalized(info->fromNormalized(0.3)), 0.3, 1e-12) << info->key;
}

// With min equal to max the usual division by the range would be by zero, so both directions need
// a fixed answer: 0 one way and the single value the other.
TEST(ParamInfo, EmptyRangeNormalizesToZero) {
    const ParamInfo fixed = param(0, "fixed", ParamUnit::Plain, 5.0, 5.0, 5.0);
    EXPECT_EQ(fixed.toNormalized(5.0), 0.0);
    EXPECT_EQ(fixed.toNormalized(7.0), 0.0);
    EXPECT_EQ(fixed.fromNormalized(0.8), 5.0);
}

// Ids out of table order, so both lookup paths are exercised.
const std::array records{
    param(0, "first", ParamUnit::Plain, -1.0, 1.0, 0.25),
    param(7, "sparse", ParamUnit::Time, 10.0, 1000.0, 150.0),
    param(1, "swapped", ParamUnit::Toggle, 0.0, 1.0, 1.0),
};

class ParamStoreTest : public testing::Test {
protected:
    kit::ParamStore store{records};
};

TEST_F(ParamStoreTest, StartsAtDefaultsAndFindsIdsInAnyOrder) {
    EXPECT_EQ(store.count(), records.size());
    EXPECT_EQ(store.find(0), 0u);
    EXPECT_EQ(store.find(7), 1u);
    EXPECT_EQ(store.find(1), 2u); // records[1] holds id 7, so the fast path must not match
    // Id 2 is a valid position in the table, but the record there has id 1, so position alone must
    // not count as a match.
    EXPECT_EQ(store.find(2), std::nullopt);
    // The store hands out the address of the table's own record, so the table has to outlive the
    // store.
    EXPECT_EQ(store.info(7), &records[1]);
    EXPECT_EQ(store.info(99), nullptr);
    EXPECT_EQ(store.get(0), 0.25);
    EXPECT_EQ(store.get(7), 150.0);
    EXPECT_EQ(store.get(1), 1.0);
    // An unknown id reads as 0, which can also be a real value; find or info tells the two apart.
    EXPECT_EQ(store.get(99), 0.0);
}

TEST_F(ParamStoreTest, SetClampsAndRefusesUnknownIdsAndNaN) {
    EXPECT_TRUE(store.set(7, -3.0));
    EXPECT_EQ(store.get(7), 10.0);
    // This toggle starts at 1, so reading 0 afterwards proves that 0.4 was rounded and stored.
    EXPECT_TRUE(store.set(1, 0.4));
    EXPECT_EQ(store.get(1), 0.0);
    EXPECT_TRUE(store.set(0, 0.5));
    EXPECT_EQ(store.valueAt(0), 0.5);

    EXPECT_FALSE(store.set(0, std::numeric_limits<double>::quiet_NaN()));
    // A refused value leaves the earlier one in place.
    EXPECT_EQ(store.get(0), 0.5);
    EXPECT_FALSE(store.set(2, 0.0));
    EXPECT_FALSE(store.set(99, 0.0));
}

} // namespace
