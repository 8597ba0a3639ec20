#include "win32/TextRooms.h"

#include <utility>

namespace win32 {

namespace {
// What a string holds without a block of its own.
const std::size_t kOwnRoom = std::string().capacity();
}  // namespace

std::string TextRooms::take() noexcept {
    for (Room& r : rooms_) {
        int held = kHeld;
        if (r.state.load(std::memory_order_relaxed) != kHeld ||
            !r.state.compare_exchange_strong(held, kBusy, std::memory_order_acquire))
            continue;
        std::string text = std::move(r.text);
        r.text = std::string();
        r.state.store(kFree, std::memory_order_release);
        text.clear();
        return text;
    }
    return {};
}

void TextRooms::keep(std::string&& text) noexcept {
    if (text.capacity() <= kOwnRoom || text.capacity() > kLargest) return;
    for (Room& r : rooms_) {
        int free = kFree;
        if (r.state.load(std::memory_order_relaxed) != kFree ||
            !r.state.compare_exchange_strong(free, kBusy, std::memory_order_acquire))
            continue;
        r.text = std::move(text);
        r.state.store(kHeld, std::memory_order_release);
        return;
    }
}

TextRooms& TextRooms::instance() {
    static TextRooms rooms;
    return rooms;
}

}  // namespace win32
