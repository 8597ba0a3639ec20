#pragma once
// What every object of one spreadsheet instance shares: whether the instance has
// quit. Objects handed out earlier keep a reference and refuse calls afterwards, as
// references into an ended process would.
#include <memory>

namespace excel {

struct InstanceState {
    bool quit = false;
};
using InstanceStatePtr = std::shared_ptr<InstanceState>;

// Raises the error of a call into an instance that has ended.
[[noreturn]] void raiseInstanceGone();
inline void requireRunning(const InstanceState& state) {
    if (state.quit) raiseInstanceGone();
}

}  // namespace excel
