#pragma once
// The threads that parse the chunks of a workbook's large parts.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zipxml {

// The threads a workbook's parts are parsed on: one per core, at most 16.
unsigned partThreads();

// The threads that parse the chunks of one workbook's parts, started as work comes (a small
// workbook starts none) and shared by its shared strings and its sheets; tasks run in the
// order they come, so the strings, needed first, are parsed first.
class ParseThreads {
public:
    explicit ParseThreads(unsigned most) : most_(std::max(most, 1u)) {}
    ~ParseThreads();
    ParseThreads(const ParseThreads&) = delete;
    ParseThreads& operator=(const ParseThreads&) = delete;
    unsigned size() const { return most_; }

    template <typename Result>
    std::future<Result> run(std::function<Result()> work) {
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> done = task->get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back([task] { (*task)(); });
            if (idle_ < tasks_.size() && threads_.size() < most_) {
                try {
                    threads_.emplace_back([this] { serve(); });
                } catch (...) {
                    if (threads_.empty()) {
                        tasks_.pop_back();
                        throw;
                    }
                    // Those already there will serve it.
                }
            }
        }
        wake_.notify_one();
        return done;
    }

private:
    void serve();

    const unsigned most_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stop_ = false;
};

}  // namespace zipxml
