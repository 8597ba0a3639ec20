#pragma once
// All texts of a workbook in one buffer; cells refer to them by index, so a cell is
// a dozen bytes and nothing is copied per cell.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "excel/cells/ReadError.h"

namespace cells {

class StringPool {
public:
    StringPool() { ends_.push_back(0); }  // index 0 is the zero-length text
    std::uint32_t size() const { return static_cast<std::uint32_t>(ends_.size()); }
    std::string_view at(std::uint32_t i) const {
        std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(data_).substr(begin, ends_[i] - begin);
    }
    // Appending: write into buffer(), then commit() closes the string.
    std::string& buffer() { return data_; }
    std::uint32_t commit() {
        if (data_.size() > 0xFFFFFFF0u) throw ReadError(ErrorKind::TooLarge, "the workbook's text exceeds 4 GB");
        ends_.push_back(static_cast<std::uint32_t>(data_.size()));
        return static_cast<std::uint32_t>(ends_.size() - 1);
    }
    // Room for `bytes` more text in `count` more strings, without moving what is there.
    void reserve(std::size_t bytes, std::size_t count) {
        data_.reserve(data_.size() + bytes);
        ends_.reserve(ends_.size() + count);
    }
    void shrink() {
        data_.shrink_to_fit();
        ends_.shrink_to_fit();
    }

private:
    std::string data_;
    std::vector<std::uint32_t> ends_;
};

}  // namespace cells
