#include "excel/zipxml/ParseThreads.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace zipxml {

unsigned partThreads() {
    // The cores this process may run on (a process held to two of them by its affinity
    // gains nothing from more threads), else the machine's.
    unsigned n = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) n = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return n < 2 ? 1 : std::min(n, 16u);
}

ParseThreads::~ParseThreads() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void ParseThreads::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [&] { return stop_ || !tasks_.empty(); });
        --idle_;
        if (tasks_.empty()) return;  // stopping, and nothing left
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();  // a packaged task: what it throws goes to its future
        lock.lock();
    }
}

}  // namespace zipxml
