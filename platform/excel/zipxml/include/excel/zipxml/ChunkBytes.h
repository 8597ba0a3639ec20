#pragma once
// A chunk of a large part: its bytes, inflated straight into them, and where its elements begin.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace zipxml {

// Bytes of a chunk, left uninitialised until the part is inflated into them.
class ChunkBytes {
public:
    explicit ChunkBytes(std::size_t capacity = 0) : data_(new char[capacity]), capacity_(capacity) {}
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    std::size_t capacity() const { return capacity_; }
    // At least `capacity` bytes, the first `keep` kept.
    void grow(std::size_t capacity, std::size_t keep) {
        if (capacity <= capacity_) return;
        std::unique_ptr<char[]> bigger(new char[capacity]);
        std::memcpy(bigger.get(), data_.get(), keep);
        data_ = std::move(bigger);
        capacity_ = capacity;
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_;
};

struct Chunk {
    ChunkBytes bytes;
    std::size_t size = 0;
    std::size_t bodyFrom = 0;  // where the elements begin (after the opening tags, in the first chunk)
    bool first = false, last = false;
    std::string_view body() const { return std::string_view(bytes.data(), size).substr(bodyFrom); }
};

}  // namespace zipxml
