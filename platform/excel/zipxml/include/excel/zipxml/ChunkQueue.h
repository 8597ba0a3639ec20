#pragma once
// The chunks of a part being parsed on the threads, joined in the order of the part.
#include <deque>
#include <functional>
#include <future>

#include "excel/zipxml/ParseThreads.h"

namespace zipxml {

// Chunks in flight, parsed on the threads and joined in order; at most twice as many as
// there are threads, the oldest joined first to make room.
template <typename Result>
class ChunkQueue {
public:
    explicit ChunkQueue(ParseThreads& threads) : threads_(threads) {}
    template <typename Join>
    void push(std::function<Result()> parse, Join&& join) {
        if (running_.size() >= 2 * threads_.size()) join(pop());
        running_.push_back(threads_.run(std::move(parse)));
    }
    bool empty() const { return running_.empty(); }
    Result pop() {
        Result r = running_.front().get();
        running_.pop_front();
        return r;
    }
    // The chunks refer to the reading's frame: none may outlive it.
    ~ChunkQueue() {
        for (auto& f : running_)
            if (f.valid()) f.wait();
    }

private:
    ParseThreads& threads_;
    std::deque<std::future<Result>> running_;
};

}  // namespace zipxml
