#pragma once
// The host's error reporter, ProgID "ZUBEL.ZUF". HandleError(err) shows the error's
// number, source and description in a message box (style 16, "系统提示") and writes the
// same as one line to standard error. The error object is any object with Number,
// Source and Description properties; the reporter itself never raises over a bad one.
#include <cstdint>
#include <string>
#include <string_view>

#include "com/Object.h"

namespace hostsys {

class ErrorReporter final : public com::Object {
public:
    static constexpr std::string_view kProgId = "ZUBEL.ZUF";

    struct Report {
        std::int32_t number = 0;
        std::string source;
        std::string description;
    };
    // What HandleError reads from the error object.
    static Report read(const com::Variant& errObject);
    // The message-box text and the standard-error line for a report.
    static std::string messageText(const Report& r);
    static std::string logLine(const Report& r);

    void handleError(const com::Variant& errObject);

    // Whether HandleError also writes its line to standard error (the default). A host
    // that prints every message box there already (batch mode) turns it off, so that
    // each error is shown once.
    static void setStandardErrorLine(bool on);

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return kProgId; }

protected:
    std::span<const com::Member> members() const override;
};

}  // namespace hostsys
