#pragma once
// An array that grows a block at a time and never moves what it holds: growing costs
// no copy and no moment with the old and the new array both held, as a doubling vector's
// does, and nothing need be reserved ahead. The first blocks are small and each twice the
// one before, up to 2^MaxShift elements, so that a small array (one of many, a chunk of
// a sheet read in parallel, say) takes little; then every block is of that size. What the
// last block holds beyond the last element is never written: address space, no memory.
#include <bit>
#include <cassert>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace cells {

template <typename T, unsigned MaxShift = 16, unsigned MinShift = 8>
class ChunkedArray {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(MinShift < MaxShift);
    static constexpr std::size_t kMax = std::size_t{1} << MaxShift;
    static constexpr std::size_t kMin = std::size_t{1} << MinShift;
    // Blocks 0 .. kGrowing-1 cover [0, kMax): block 0 holds kMin, block b > 0 holds
    // [kMin << (b - 1), kMin << b).
    static constexpr std::size_t kGrowing = MaxShift - MinShift + 1;

public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void push_back(const T& v) {
        if (size_ == capacity_) grow();
        at(size_) = v;
        ++size_;
    }
    T& operator[](std::size_t i) {
        assert(i < size_ && "chunked array index out of range");
        return at(i);
    }
    const T& operator[](std::size_t i) const {
        assert(i < size_ && "chunked array index out of range");
        return const_cast<ChunkedArray*>(this)->at(i);
    }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }
    // Lets go of every block.
    void clear() {
        blocks_.clear();
        blocks_.shrink_to_fit();
        size_ = capacity_ = 0;
    }

private:
    static std::size_t blockSize(std::size_t b) {
        if (b >= kGrowing) return kMax;
        return b == 0 ? kMin : kMin << (b - 1);
    }
    void grow() {
        const std::size_t n = blockSize(blocks_.size());
        blocks_.push_back(std::make_unique_for_overwrite<T[]>(n));
        capacity_ += n;
    }
    T& at(std::size_t i) {
        if (i >= kMax) {
            const std::size_t past = i - kMax;
            return blocks_[kGrowing + (past >> MaxShift)][past & (kMax - 1)];
        }
        if (i < kMin) return blocks_[0][i];
        const auto b = static_cast<std::size_t>(std::bit_width(i)) - MinShift;  // i in [kMin << (b-1), kMin << b)
        return blocks_[b][i - (kMin << (b - 1))];
    }

    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace cells
