#pragma once
// A buffer for a part's bytes, left uninitialised until they are written. One of 2 MiB or
// more is mapped on its own, in huge pages where the system has them, so that a part
// inflated into it takes one page fault per 2 MiB rather than one per 4 KiB; only what
// is written is ever backed by memory.
#include <cstddef>

namespace zipxml {

class PartBuffer {
public:
    explicit PartBuffer(std::size_t capacity = 0);
    ~PartBuffer();
    PartBuffer(PartBuffer&& other) noexcept;
    PartBuffer& operator=(PartBuffer&& other) noexcept;
    PartBuffer(const PartBuffer&) = delete;
    PartBuffer& operator=(const PartBuffer&) = delete;

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }
    // At least `capacity` bytes, the first `keep` kept.
    void grow(std::size_t capacity, std::size_t keep);

private:
    void release();
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t mapped_ = 0;  // the length of the mapping, 0 for a heap block
};

}  // namespace zipxml
