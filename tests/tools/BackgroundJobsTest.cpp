#include "tools/render/BackgroundJobs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

TEST(BackgroundJobs, RunsEveryJobInTheOrderHandedOver) {
    std::vector<int> ran; // only the jobs' thread touches it until finish
    render::BackgroundJobs jobs(2);
    for (int job = 0; job < 100; ++job) {
        jobs.handOver([&ran, job] { ran.push_back(job); });
    }
    jobs.finish();
    ASSERT_EQ(ran.size(), 100u);
    for (int job = 0; job < 100; ++job) {
        EXPECT_EQ(ran[static_cast<std::size_t>(job)], job);
    }
}

// A failed write must not pass unseen: its error ends the work and comes out where the run waits.
TEST(BackgroundJobs, TheFirstErrorEndsTheWorkAndComesOutOfFinish) {
    int ranAfter = 0;
    render::BackgroundJobs jobs(4);
    jobs.handOver([] { throw std::runtime_error("disk full"); });
    try {
        for (int job = 0; job < 1000; ++job) {
            jobs.handOver([&ranAfter] { ++ranAfter; });
        }
        jobs.finish();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "disk full");
    }
    EXPECT_THROW(jobs.finish(), std::runtime_error);
    EXPECT_EQ(ranAfter, 0); // those waiting behind it are dropped
}

} // namespace
