#pragma once
// Record keys are interned: every Dictionary that holds the key "商品编号" points at one
// shared text, so a list of 65,535 records does not hold 65,535 copies of each key.
#include <string>
#include <string_view>

namespace nvx {

class Key {
public:
    Key() : text_(&empty()) {}
    // Interns the text (one hash lookup); keep the Key to avoid repeating it.
    explicit Key(std::string_view text);
    const std::string& text() const { return *text_; }
    // Interned texts compare by address.
    friend bool operator==(const Key& a, const Key& b) { return a.text_ == b.text_; }

private:
    static const std::string& empty();
    const std::string* text_;
};

}  // namespace nvx
