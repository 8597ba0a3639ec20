#pragma once
// The instance's workbook list: Open(path), Count, Item (the default member) by index.
#include <memory>
#include <vector>

#include "excel/InstanceState.h"
#include "excel/Workbook.h"

namespace excel {

class Workbooks : public com::Object {
public:
    enum : com::DispId { idItem = com::kDispIdValue, idOpen = 1, idCount = 2 };

    explicit Workbooks(InstanceStatePtr state) : state_(std::move(state)) {}

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "Workbooks"; }

    // Opens the file; raises 1004 with a description of what is wrong with it.
    std::shared_ptr<Workbook> open(const std::string& path);

protected:
    std::span<const com::Member> members() const override;

private:
    InstanceStatePtr state_;
    std::vector<std::shared_ptr<Workbook>> books_;
};

}  // namespace excel
