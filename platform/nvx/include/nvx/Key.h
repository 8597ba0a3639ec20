#pragma once
// Record keys are interned: every Dictionary that holds the key "商品编号" points at one
// shared text, so a list of 65,535 records does not hold 65,535 copies of each key.
#include <cstdint>
#include <string>
#include <string_view>

namespace nvx {

class Key {
public:
    Key() : text_(&empty()) {}
    // Interns the text (one hash lookup); keep the Key to avoid repeating it.
    explicit Key(std::string_view text);
    const std::string& text() const { return *text_; }
    // One of 32 bits, the same for every Key of the same text: keys of different bits
    // differ, so a set of keys can be told apart from a key by a mask of their bits.
    std::uint32_t bit() const noexcept {
        const auto p = reinterpret_cast<std::uintptr_t>(text_);
        return std::uint32_t{1} << ((p >> 5 ^ p >> 10) & 31);
    }
    // Interned texts compare by address.
    friend bool operator==(const Key& a, const Key& b) { return a.text_ == b.text_; }

private:
    static const std::string& empty();
    const std::string* text_;
};

}  // namespace nvx
