/*
 * Opens a shared library once, at the first symbol look-up from whichever thread, and ends the
 * process when the library or a symbol is missing.
 */
#include "ondemand/Library.h"

#include <dlfcn.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>

namespace ondemand {

void Library::cannotLoad(const char* reason) const {
    std::fprintf(stderr, "%s: %s %s cannot be loaded: %s\n", program_invocation_short_name, description_, soname_,
                 reason ? reason : "unknown reason");
    std::exit(3);
}

void* Library::function(const char* name) {
    std::call_once(loaded_, [this] {
        // RTLD_NOW makes unresolved symbols fail here rather than in some later call.
        handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) cannotLoad(dlerror());
    });
    void* f = dlsym(handle_, name);
    if (!f) cannotLoad(dlerror());
    return f;
}

}  // namespace ondemand
