/*
 * Hands work from a calling thread to one worker through a bounded queue. The mutex guards the
 * queue, the flags and the error, and one condition variable signals every change of them, so each
 * waiter tests its own condition again. A failed job empties the queue and leaves its error set,
 * so later calls of handOver and finish throw it again.
 */
#include "tools/render/BackgroundJobs.h"

#include <algorithm>

namespace render {

// With a limit of 0, handOver would wait forever for room.
BackgroundJobs::BackgroundJobs(std::size_t mostWaiting)
    : mostWaiting_(std::max<std::size_t>(mostWaiting, 1)), thread_([this] { work(); }) {}

BackgroundJobs::~BackgroundJobs() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundJobs::handOver(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < mostWaiting_ || error_; });
    rethrowError();
    waiting_.push_back(std::move(job));
    lock.unlock();
    changed_.notify_all();
}

void BackgroundJobs::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (waiting_.empty() && !running_) || error_; });
    rethrowError();
}

void BackgroundJobs::rethrowError() {
    if (error_) {
        std::rethrow_exception(error_);
    }
}

void BackgroundJobs::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
        if (stopping_) {
            return;
        }
        std::function<void()> job = std::move(waiting_.front());
        waiting_.pop_front();
        running_ = true;
        // Unlocked while the job runs, so that handOver can queue more meanwhile.
        lock.unlock();
        changed_.notify_all();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        running_ = false;
        if (error) {
            error_ = error;
            waiting_.clear();
        }
        changed_.notify_all();
    }
}

} // namespace render
