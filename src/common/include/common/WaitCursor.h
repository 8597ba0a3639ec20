#pragma once
// Keeps the busy pointer on for its lifetime; nested holders are counted.
namespace qelimport {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace qelimport
