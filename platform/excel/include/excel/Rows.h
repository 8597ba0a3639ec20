#pragma once
// The rows of a worksheet, as far as callers use them: their Count.
#include "com/Object.h"
#include "excel/InstanceState.h"

namespace excel {

class Rows : public com::Object {
public:
    enum : com::DispId { idCount = 1 };
    Rows(InstanceStatePtr state, std::int32_t count) : state_(std::move(state)), count_(count) {}
    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "Range"; }

protected:
    std::span<const com::Member> members() const override;

private:
    InstanceStatePtr state_;
    std::int32_t count_;
};

}  // namespace excel
