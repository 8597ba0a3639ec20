#pragma once
// The text of a rich or plain text item: what stands in its <t> elements, phonetic runs left out.
#include <string_view>

#include "ElementName.h"

namespace xlsx {

// Text inside <t>, outside phonetic runs (<rPh>), which the cell's value leaves out.
class RunText {
public:
    void start(std::string_view local) {
        if (named(local, "rPh"))
            ++phonetic_;
        else if (named(local, "t") && phonetic_ == 0)
            inT_ = true;
    }
    void end(std::string_view local) {
        if (named(local, "rPh"))
            --phonetic_;
        else if (named(local, "t"))
            inT_ = false;
    }
    bool collecting() const { return inT_; }

private:
    int phonetic_ = 0;
    bool inT_ = false;
};

}  // namespace xlsx
