#include "forms/ProgressMeter.h"

#include <algorithm>
#include <thread>

#include "forms/Services.h"

namespace forms {

namespace {
constexpr const char* kRowsLoaded = "已载入 ";
constexpr const char* kRowsRead = "已读入 ";
constexpr const char* kRowsUnit = " 行";
constexpr const char* kSaved = "已保存 ";
constexpr const char* kRecordsUnit = " 条记录";
constexpr const char* kWaitingForImport = "正在等待其他导入完成……";
}  // namespace

ProgressMeter& progressMeter() {
    static ProgressMeter meter;
    return meter;
}

std::string groupDigits(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one at i = 1
        // and i = 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

ProgressView ProgressMeter::viewOf(com::ProgressKind kind, std::int64_t done, std::int64_t total) {
    ProgressView v;
    if (total > 0) v.fraction = std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    switch (kind) {
    case com::ProgressKind::RowsLoaded: v.text = kRowsLoaded + groupDigits(done) + kRowsUnit; break;
    case com::ProgressKind::RowsRead:
        v.text = kRowsRead + groupDigits(done) + (total > 0 ? " / " + groupDigits(total) : std::string()) + kRowsUnit;
        break;
    case com::ProgressKind::RecordsSaved: v.text = kSaved + groupDigits(done) + kRecordsUnit; break;
    case com::ProgressKind::WaitingForImport: v.text = kWaitingForImport; break;
    }
    return v;
}

void ProgressMeter::begin() {
    // A second begin() would save the meter itself as the previous sink and lose the real one.
    if (active_) return;
    active_ = true;
    shown_ = false;
    // Counts of -1 keep the first ordinary report from passing for a repeat of the last period's.
    done_ = total_ = -1;
    start_ = now_();
    thread_ = std::this_thread::get_id();
    previous_ = com::setProgressSink(this);
}

void ProgressMeter::end() {
    if (!active_) return;
    active_ = false;
    shown_ = false;
    com::setProgressSink(previous_);
    previous_ = nullptr;
}

void ProgressMeter::progress(com::ProgressKind kind, std::int64_t done, std::int64_t total) {
    // Only the window's thread draws; a server's worker thread reports nothing here.
    if (std::this_thread::get_id() != thread_) return;
    // The spreadsheet reports every cell of a row: only a new value costs a clock read.
    if (kind == kind_ && done == done_ && total == total_) return;
    kind_ = kind, done_ = done, total_ = total;
    if (!active_) return;
    const Clock::time_point now = now_();
    // A wait is told at once: nothing more is reported while it lasts.
    const bool wait = kind == com::ProgressKind::WaitingForImport;
    if (!wait && now - start_ < kFirstAfter) return;
    if (!wait && shown_ && now - lastDrawn_ < kEvery) return;
    lastDrawn_ = now;
    shown_ = true;
    services().showProgress(viewOf(kind, done, total));
}

}  // namespace forms
