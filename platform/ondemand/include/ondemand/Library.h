// A shared library loaded at the first call of one of its functions, not at start.
//
// A forwarder file (a target made by CMake's qel_on_demand, which gives it the library's
// QEL_SONAME) names its library once and defines each function of it that the system uses
// under its own name with the library's own signature, so that the compiler holds it to the
// library's header; the call goes to the real function, looked up at its first call:
//
//     QEL_ON_DEMAND_LIBRARY("the foo library")
//     extern "C" int foo_open(const char* path) QEL_FORWARD(foo_open, path)
//
// The library is as much a part of the installation as one linked at build time: when it or
// one of its functions cannot be found, the program stops with a message saying so and exit
// status 3, as the dynamic loader does for a library that is missing at start.
#pragma once

#include <mutex>

namespace ondemand {

class Library {
public:
    // description names the library for the message ("the zip library"); soname is the
    // name the linker would have recorded ("libzip.so.4").
    constexpr Library(const char* description, const char* soname) : description_(description), soname_(soname) {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The named function's address; the library is loaded at the first look-up.
    void* function(const char* name);

private:
    [[noreturn]] void cannotLoad(const char* reason) const;

    const char* description_;
    const char* soname_;
    std::once_flag loaded_;
    void* handle_ = nullptr;
};

// The function `name` of `library`, typed as the declaration `declared` of the header.
template <typename F>
F resolve(Library& library, F /*declared*/, const char* name) {
    return reinterpret_cast<F>(library.function(name));
}

}  // namespace ondemand

// The library of a forwarder file.
#define QEL_ON_DEMAND_LIBRARY(description)                    \
    namespace {                                               \
    ::ondemand::Library thisLibrary(description, QEL_SONAME); \
    }

// The body of a forwarder: the real function, found once, called with the same arguments.
#define QEL_FORWARD(name, ...)                                                     \
    {                                                                              \
        static const auto real = ::ondemand::resolve(thisLibrary, &::name, #name); \
        return real(__VA_ARGS__);                                                  \
    }
