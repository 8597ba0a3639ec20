#pragma once
// One column of a recordset. Default member: Value, the column's value in the current
// row; reading it with no current row raises 3021.
#include <memory>

#include "com/Object.h"
#include "hostsys/RecordsetData.h"

namespace hostsys {

class Field final : public com::Object {
public:
    Field(std::shared_ptr<RecordsetData> data, std::size_t column) : data_(std::move(data)), column_(column) {}

    const com::Variant& value() const;
    const std::string& name() const { return data_->result.columnNames[column_]; }

    com::DispId getIdsOfNames(std::string_view name) const override;
    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "orvqelconnection.Field"; }

protected:
    std::span<const com::Member> members() const override;

private:
    std::shared_ptr<RecordsetData> data_;
    std::size_t column_;
};

}  // namespace hostsys
