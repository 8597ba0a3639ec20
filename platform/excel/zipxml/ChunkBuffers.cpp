#include "excel/zipxml/ChunkBuffers.h"

#include <algorithm>

namespace zipxml {

ChunkBytes ChunkBuffers::take(std::size_t bytes) {
    if (bytes <= bytes_) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            ChunkBytes b = std::move(free_.back());
            free_.pop_back();
            return b;
        }
    }
    return ChunkBytes(std::max(bytes, bytes_));
}
void ChunkBuffers::give(ChunkBytes b) {
    if (b.capacity() != bytes_) return;  // one grown for a long row is not kept
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(b));
}

}  // namespace zipxml
