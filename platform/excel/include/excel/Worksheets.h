#pragma once
// A workbook's worksheets: Count, and Item (the default member) by 1-based index or
// by name; an unknown name raises 9.
#include <memory>
#include <vector>

#include "excel/InstanceState.h"
#include "excel/Worksheet.h"

namespace excel {

class Worksheets : public com::Object {
public:
    enum : com::DispId { idItem = com::kDispIdValue, idCount = 1 };

    Worksheets(InstanceStatePtr state, std::shared_ptr<const book::Book> book);

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "Sheets"; }

    // Enumeration in workbook order, for callers in C++.
    std::size_t count() const { return sheets_.size(); }
    const std::shared_ptr<Worksheet>& at(std::size_t i) const { return sheets_[i]; }

protected:
    std::span<const com::Member> members() const override;

private:
    com::Variant item(const com::Variant& key) const;

    InstanceStatePtr state_;
    std::shared_ptr<const book::Book> book_;
    std::vector<std::shared_ptr<Worksheet>> sheets_;
};

}  // namespace excel
