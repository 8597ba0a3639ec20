#pragma once
// The rows a query returned, in the manner of the recordsets the host's clients know:
// positioned on the first row, Fields(i).Value for a column of the current row,
// EOF/BOF, MoveNext, MoveFirst, RecordCount, Close. Default member: Fields, so that
// rs(0) and rs.Fields(0) are the same field. Static and read-only: the rows were read
// in full when the query ran.
#include <memory>

#include "hostsys/Fields.h"

namespace hostsys {

class Recordset final : public com::Object {
public:
    explicit Recordset(sql::ResultSet result);

    // The rows, for the connection server to fill again in place, and the cursor put
    // back on the first row of what it filled in (the recordset opened again).
    sql::ResultSet& result() { return data_->result; }
    void rewind();
    // True when `self` is the only reference to this recordset and nobody holds its
    // fields either, so that filling it again changes nothing anyone can see.
    bool heldOnlyBy(const std::shared_ptr<Recordset>& self) const;

    bool eof() const;
    bool bof() const;
    void moveNext();
    void moveFirst();
    std::int32_t recordCount() const;
    void close();
    const std::shared_ptr<Fields>& fields() const;

    com::DispId getIdsOfNames(std::string_view name) const override;
    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "orvqelconnection.Recordset"; }

protected:
    std::span<const com::Member> members() const override;

private:
    void requireOpen() const;

    std::shared_ptr<RecordsetData> data_;
    std::shared_ptr<Fields> fields_;
};

}  // namespace hostsys
