#include "hostsys/ErrorReporter.h"

#include <atomic>
#include <cstdio>
#include <iostream>

#include "com/AutomationError.h"
#include "com/ErrObject.h"
#include "hostsys/HostDialogs.h"

namespace hostsys {

namespace {
enum : com::DispId { kHandleError = 1 };
constexpr com::Member kMembers[] = {{"HandleError", kHandleError}};

constexpr std::string_view kTitle = "系统提示";
constexpr int kStyleCritical = 16;
constexpr std::string_view kUnknownError = "（无法读取错误信息）";

// Shared by all reporters in the process; atomic, so that it can be switched while another thread
// is reporting.
std::atomic<bool> g_standardErrorLine{true};

std::string numberText(std::int32_t n) {
    // HRESULT-style numbers read better in hexadecimal, as hosts print them.
    char buf[48];
    // For example -2147352567 becomes "-2147352567 (0x80020009)", while 5 stays "5".
    if (n < 0)
        std::snprintf(buf, sizeof buf, "%d (0x%08X)", n, static_cast<unsigned>(n));
    else
        std::snprintf(buf, sizeof buf, "%d", n);
    return buf;
}

// One line for the log: each run of line breaks and other control characters becomes
// one space.
std::string oneLine(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool inRun = false;
    for (char c : s) {
        // Without the cast, bytes of UTF-8 Chinese text would be negative where char is signed and
        // would count as control characters.
        bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        if (control && !inRun)
            out += ' ';
        else if (!control)
            out += c;
        inRun = control;
    }
    return out;
}

// Guards one property read at a time, so that an object lacking Source still yields its number and
// description.
template <class Read>
auto readOr(Read read, decltype(read()) fallback) {
    try {
        return read();
    } catch (const com::AutomationError&) {
        return fallback;
    }
}
}  // namespace

std::span<const com::Member> ErrorReporter::members() const { return kMembers; }

ErrorReporter::Report ErrorReporter::read(const com::Variant& errObject) {
    Report r;
    com::ObjectPtr obj = errObject.objectOrNull();
    if (!obj) {
        r.description = std::string(kUnknownError);
        return r;
    }
    // The program's own error object is read directly; any other class goes through the late-bound
    // reads below.
    if (auto e = std::dynamic_pointer_cast<com::ErrObject>(obj)) {
        return {e->Number(), e->Source(), e->Description()};
    }
    r.number = readOr([&] { return com::toInt32(com::getProperty(obj, "Number")); }, 0);
    r.source = readOr([&] { return com::toText(com::getProperty(obj, "Source")); }, std::string());
    r.description =
        readOr([&] { return com::toText(com::getProperty(obj, "Description")); }, std::string(kUnknownError));
    return r;
}

std::string ErrorReporter::messageText(const Report& r) {
    return "错误号：" + numberText(r.number) + "\r\n来源：" + r.source + "\r\n描述：" + r.description;
}

std::string ErrorReporter::logLine(const Report& r) {
    return "错误 " + numberText(r.number) + "，来源：" + oneLine(r.source) + "，描述：" + oneLine(r.description);
}

void ErrorReporter::handleError(const com::Variant& errObject) {
    Report r = read(errObject);
    if (g_standardErrorLine.load()) std::cerr << logLine(r) << std::endl;
    showMessageBox(messageText(r), kStyleCritical, std::string(kTitle));
}

void ErrorReporter::setStandardErrorLine(bool on) { g_standardErrorLine.store(on); }

com::Variant ErrorReporter::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    (void)kind;
    switch (id) {
    case kHandleError:
        expectArgs(args, 1, 1);
        handleError(args[0].get());
        return {};
    }
    raiseMemberNotFound();
}

}  // namespace hostsys
