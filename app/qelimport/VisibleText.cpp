#include "VisibleText.h"

#include "com/ControlEscapes.h"

namespace app {

std::string controlsEscaped(std::string_view text) { return com::controlsEscaped(text, true); }

std::string visibleKeyPart(std::string_view part) {
    if (part.empty()) return "（空）";
    std::string out = "“";
    for (char c : controlsEscaped(part)) {
        if (c == ' ')
            out += "␣";
        else
            out += c;
    }
    return out + "”";
}

}  // namespace app
