/*
 * Holds raw bytes from one of two sources: requests under 2 MiB come from new[], larger ones from
 * an anonymous mapping aligned to 2 MiB. A nonzero mapped_ marks the second kind and is the length
 * to unmap, so release() can pick the matching way to free. Moving hands the memory over and
 * leaves the source empty, and growing builds a larger buffer and moves it in.
 */
#include "excel/zipxml/PartBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace zipxml {

namespace {
constexpr std::size_t kHuge = std::size_t{2} << 20;

// The mask works because kHuge is a power of two: 3 MiB becomes 4 MiB, while 4 MiB stays 4 MiB.
std::size_t roundUp(std::size_t n) { return (n + kHuge - 1) & ~(kHuge - 1); }
}  // namespace

PartBuffer::PartBuffer(std::size_t capacity) {
    if (capacity == 0) return;
    if (capacity < kHuge) {
        data_ = new char[capacity];
        capacity_ = capacity;
        return;
    }
    // Mapped with room to place it on a huge-page boundary; the ends beyond are given back.
    const std::size_t length = roundUp(capacity);
    void* p = ::mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto begin = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t aligned = (begin + kHuge - 1) & ~(kHuge - 1);
    if (aligned > begin) ::munmap(p, aligned - begin);
    std::uintptr_t end = begin + length + kHuge;
    if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    data_ = reinterpret_cast<char*>(aligned);
    // Whole huge pages only: the last one, written in part, would otherwise be backed whole.
    const std::size_t whole = capacity & ~(kHuge - 1);
    // For 5 MiB, length is 6 MiB but only the first 4 MiB are advised. The result is ignored
    // because the memory is usable without huge pages.
    if (whole > 0) ::madvise(data_, whole, MADV_HUGEPAGE);
    capacity_ = capacity;
    mapped_ = length;
}

PartBuffer::~PartBuffer() { release(); }

PartBuffer::PartBuffer(PartBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

PartBuffer& PartBuffer::operator=(PartBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

// The first `keep` bytes are carried over, so `keep` must not exceed the old capacity. Growth
// moves the data, which leaves earlier pointers into it dangling.
void PartBuffer::grow(std::size_t capacity, std::size_t keep) {
    if (capacity <= capacity_) return;
    PartBuffer bigger(capacity);
    if (keep > 0) std::memcpy(bigger.data_, data_, keep);
    *this = std::move(bigger);
}

void PartBuffer::release() {
    if (mapped_)
        ::munmap(data_, mapped_);
    else
        delete[] data_;
    data_ = nullptr;
    capacity_ = 0;
    mapped_ = 0;
}

}  // namespace zipxml
