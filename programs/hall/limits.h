// What keeps one server within its means: a bounded queue of work for a
// fixed number of workers (the replays, the casts), and a table of
// requests per address per minute. Neither grows with what clients send.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace programs::hall {

// Jobs wait in a queue of at most `capacity` for one of `workers` threads.
// A job that finds the queue full is refused at once, never dropped later:
// whoever offered it answers its client.
class WorkQueue {
public:
    WorkQueue(std::size_t workers, std::size_t capacity);
    ~WorkQueue();  // finishes what is queued, then joins the workers
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Called by the routes; returns false (and drops nothing) when the
    // queue is full or stopping.
    bool offer(std::function<void()> job);

    // Called by /healthz: jobs waiting, jobs being worked on.
    std::size_t waiting() const;
    std::size_t working() const;

private:
    void work();

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::size_t working_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// A fixed window of one minute per address, in a table of at most
// `mostAddresses` windows. A full table of live windows refuses newcomers
// until the oldest window ends: under a flood of addresses the server stays
// within its memory and the known ones keep their count.
class RateLimit {
public:
    using Clock = std::chrono::steady_clock;
    RateLimit(int perMinute, std::size_t mostAddresses);

    // Called by the server before a request is routed; returns 0 when the
    // request may go on (and counts it), else the seconds to wait, at
    // least 1. perMinute 0 lets every request go on.
    int retryAfter(const std::string& address, Clock::time_point now);

private:
    struct Window {
        Clock::time_point start;
        int count = 0;
    };
    const int perMinute_;
    const std::size_t mostAddresses_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

}  // namespace programs::hall
