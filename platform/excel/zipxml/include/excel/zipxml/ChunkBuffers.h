#pragma once
// Buffers for the chunks of large parts, kept for reuse while a workbook is read.
#include <cstddef>
#include <mutex>
#include <vector>

#include "excel/zipxml/ChunkBytes.h"

namespace zipxml {

// The chunks' buffers, each handed back once its chunk is parsed and taken again for a later
// chunk: a large part is inflated into memory already in use rather than into fresh pages,
// which cost the inflating thread a page fault and a page cleared per 4 KiB.
class ChunkBuffers {
public:
    explicit ChunkBuffers(std::size_t bytes) : bytes_(bytes) {}
    std::size_t bytes() const { return bytes_; }
    // A buffer of at least max(`bytes`, bytes()).
    ChunkBytes take(std::size_t bytes);
    void give(ChunkBytes b);

private:
    const std::size_t bytes_;
    std::mutex mutex_;
    std::vector<ChunkBytes> free_;
};

}  // namespace zipxml
