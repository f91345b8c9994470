#include "programs/hall/limits.h"

#include <algorithm>

namespace programs::hall {

WorkQueue::WorkQueue(std::size_t workers, std::size_t capacity) : capacity_(capacity) {
    for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) threads_.emplace_back([this] { work(); });
}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool WorkQueue::offer(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Idle workers take jobs before any waits: a queue of 0 means no
        // waiting, not no work.
        const std::size_t idle = threads_.size() - working_;
        if (stopping_ || jobs_.size() >= idle + capacity_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

std::size_t WorkQueue::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size();
}

std::size_t WorkQueue::working() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return working_;
}

void WorkQueue::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left to finish
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        ++working_;
        lock.unlock();
        job();
        lock.lock();
        --working_;
    }
}

RateLimit::RateLimit(int perMinute, std::size_t mostAddresses)
    : perMinute_(perMinute), mostAddresses_(std::max<std::size_t>(mostAddresses, 1)) {}

int RateLimit::retryAfter(const std::string& address, Clock::time_point now) {
    if (perMinute_ <= 0) return 0;
    constexpr auto kWindow = std::chrono::minutes(1);
    auto secondsLeft = [&](Clock::time_point start) {
        const auto left = std::chrono::ceil<std::chrono::seconds>(start + kWindow - now).count();
        return static_cast<int>(std::max<long long>(left, 1));
    };
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(address);
    if (it == windows_.end()) {
        if (windows_.size() >= mostAddresses_) {
            std::erase_if(windows_, [&](const auto& w) { return now - w.second.start >= kWindow; });
            if (windows_.size() >= mostAddresses_) {
                Clock::time_point oldest = now;
                for (const auto& w : windows_) oldest = std::min(oldest, w.second.start);
                return secondsLeft(oldest);
            }
        }
        it = windows_.emplace(address, Window{now, 0}).first;
    }
    Window& w = it->second;
    if (now - w.start >= kWindow) w = Window{now, 0};
    if (w.count >= perMinute_) return secondsLeft(w.start);
    ++w.count;
    return 0;
}

}  // namespace programs::hall
