#pragma once
// Progress of a busy period, as the services draw it: the servers report into it (see
// com/Progress.h) while the input gate holds a busy period, and it asks the services
// to draw only when the period has lasted half a second, then about ten times a
// second. Outside busy periods it is not installed, so a report costs nothing.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "com/Progress.h"

namespace forms {

struct ProgressView {
    std::string text;      // "已载入 120,000 行", "已读入 12,000 / 65,535 行", "已保存 30,000 条记录"
    double fraction = -1;  // 0 to 1, or -1 when the total is unknown
};

class ProgressMeter : public com::ProgressSink {
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();
    static constexpr std::chrono::milliseconds kFirstAfter{500};
    static constexpr std::chrono::milliseconds kEvery{100};

    // A busy period starts / ends (the input gate calls these).
    void begin();
    void end();
    bool shown() const { return shown_; }

    void progress(com::ProgressKind kind, std::int64_t done, std::int64_t total) override;

    // Tests run the meter on a clock of their own; nullptr restores the steady clock.
    void setClock(Now now) { now_ = now ? now : &Clock::now; }

    static ProgressView viewOf(com::ProgressKind kind, std::int64_t done, std::int64_t total);

private:
    Now now_ = &Clock::now;
    Clock::time_point start_{}, lastDrawn_{};
    bool active_ = false, shown_ = false;
    com::ProgressKind kind_ = com::ProgressKind::RowsRead;
    std::int64_t done_ = -1, total_ = -1;
    com::ProgressSink* previous_ = nullptr;
    std::thread::id thread_;
};

ProgressMeter& progressMeter();

// 65535 -> "65,535".
std::string groupDigits(std::int64_t n);

}  // namespace forms
