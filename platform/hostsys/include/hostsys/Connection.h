#pragma once
// The host's database connection server, ProgID "orvqelconnection.connection".
// ExecReturnRS(context, sql) runs one query against the database the context string
// names and returns its rows as a Recordset positioned on the first row.
//
// The query text is the caller's own (the component sends its fixed queries); the
// server runs it as one prepared statement and refuses a text with several.
#include <memory>
#include <string_view>

#include "hostsys/Recordset.h"

namespace hostsys {

class Connection final : public com::Object {
public:
    static constexpr std::string_view kProgId = "orvqelconnection.connection";

    // What the class registry hands out for the ProgID. Connection objects hold no
    // state of their own, so a thread is given the same one every time.
    static std::shared_ptr<Connection> create();

    std::shared_ptr<Recordset> execReturnRS(std::string_view context, std::string_view sql);

    com::DispId getIdsOfNames(std::string_view name) const override;
    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return kProgId; }

protected:
    std::span<const com::Member> members() const override;
};

}  // namespace hostsys
