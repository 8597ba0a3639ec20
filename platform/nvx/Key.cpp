#include "nvx/Key.h"

#include <mutex>
#include <unordered_set>

namespace nvx {

namespace {
struct Pool {
    std::mutex lock;
    std::unordered_set<std::string> texts;  // node-based: addresses stay put
};
Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: keys may outlive static destructors
    return *p;
}
}  // namespace

const std::string& Key::empty() {
    static const std::string& e = *pool().texts.emplace().first;
    return e;
}

Key::Key(std::string_view text) {
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.lock);
    text_ = &*p.texts.emplace(text).first;
}

}  // namespace nvx
