#pragma once
// The fields of a recordset. Default member: Item(index), by position from 0 or by
// column name (letter case ignored); an index that names no field raises 3265.
#include <memory>
#include <vector>

#include "hostsys/Field.h"

namespace hostsys {

class Fields final : public com::Object {
public:
    explicit Fields(std::shared_ptr<RecordsetData> data);

    std::int32_t count() const { return static_cast<std::int32_t>(fields_.size()); }
    const std::shared_ptr<Field>& item(const com::Variant& index) const;
    // No field of this collection is held outside it.
    bool heldOnlyHere() const {
        for (const auto& f : fields_)
            if (f.use_count() != 1) return false;
        return true;
    }

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "orvqelconnection.Fields"; }

protected:
    std::span<const com::Member> members() const override;

private:
    std::shared_ptr<RecordsetData> data_;
    std::vector<std::shared_ptr<Field>> fields_;
};

}  // namespace hostsys
