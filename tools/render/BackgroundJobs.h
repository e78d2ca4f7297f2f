#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace render {

// Runs the jobs handed to it on a thread of its own, one after another in the order given, so
// that, say, writing files overlaps the work that produces what they hold. At most a few jobs
// wait at a time: handing over another waits for room. The first job that throws ends the
// work: its error comes out of the next handOver or of finish.
class BackgroundJobs {
public:
    explicit BackgroundJobs(std::size_t mostWaiting);
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;
    ~BackgroundJobs(); // ends after the job under way; those still waiting are dropped

    void handOver(std::function<void()> job);
    // Waits until every job handed over has run.
    void finish();

private:
    void work();
    void rethrowError();

    std::size_t mostWaiting_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> waiting_;
    bool running_ = false; // a job is under way
    bool stopping_ = false;
    std::exception_ptr error_;
    std::thread thread_; // last: it starts once the rest is ready
};

} // namespace render
