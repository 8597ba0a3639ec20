#pragma once
// Rooms for the texts a call's arguments bring in. The callee reads each BSTR argument
// into a std::string, and a text longer than a string's own room (more than 15 bytes:
// six Chinese characters, a long field name) takes a heap block for the call and gives
// it back after it; every record field looked up by such a name paid for that. The
// blocks are kept here between calls instead: a few for the module, each lent to one
// call at a time without a lock (a call that finds none free makes its own as before).
#include <atomic>
#include <cstddef>
#include <string>

namespace win32 {

class TextRooms {
public:
    TextRooms() = default;
    TextRooms(const TextRooms&) = delete;
    TextRooms& operator=(const TextRooms&) = delete;

    // An empty text, with the room of a kept block when there is one.
    std::string take() noexcept;
    // Keeps `text`'s block for a later call when there is a place for it; the text
    // itself is not kept (take hands out empty texts).
    void keep(std::string&& text) noexcept;

    // The rooms of this module's calls.
    static TextRooms& instance();

private:
    static constexpr std::size_t kRooms = 16;
    static constexpr std::size_t kLargest = 4096;  // larger blocks go back to the heap
    enum State : int { kFree = 0, kHeld = 1, kBusy = 2 };
    struct Room {
        std::atomic<int> state{kFree};
        std::string text;  // its block, while held
    };
    Room rooms_[kRooms];
};

}  // namespace win32
