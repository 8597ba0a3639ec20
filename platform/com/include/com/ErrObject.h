#pragma once
// The automation error object (number, source, description) as a late-bound object,
// the form in which an error is handed to the host's error reporter.
#include "com/AutomationError.h"
#include "com/Object.h"

namespace com {

class ErrObject final : public Object {
public:
    ErrObject() = default;
    explicit ErrObject(const AutomationError& e)
        : number_(e.number()), source_(e.source()), description_(e.description()) {}

    std::int32_t Number() const { return number_; }
    const std::string& Source() const { return source_; }
    const std::string& Description() const { return description_; }
    void Clear() {
        number_ = 0;
        source_.clear();
        description_.clear();
    }

    Variant invoke(DispId id, InvokeKind kind, Args args) override;
    std::string_view className() const override { return "ErrObject"; }

protected:
    std::span<const Member> members() const override;

private:
    std::int32_t number_ = 0;
    std::string source_;
    std::string description_;
};

}  // namespace com
