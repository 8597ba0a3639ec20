#include "hostsys/Connection.h"

#include "hostsys/HostErrors.h"
#include "hostsys/sql/ConnectionPool.h"

namespace hostsys {

namespace {
enum : com::DispId { kExecReturnRS = 1 };
constexpr com::Member kMembers[] = {{"ExecReturnRS", kExecReturnRS}};
constexpr std::string_view kDoingQuery = "执行查询失败";
}  // namespace

std::span<const com::Member> Connection::members() const { return kMembers; }

std::shared_ptr<Recordset> Connection::execReturnRS(std::string_view context, std::string_view sql) {
    try {
        sql::DatabasePtr db = sql::connect(context);
        return std::make_shared<Recordset>(db->prepare(sql)->query({}));
    } catch (const sql::DatabaseError& e) {
        raiseDatabaseError(e, kProgId, kDoingQuery);
    }
}

com::Variant Connection::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    (void)kind;
    switch (id) {
    case kExecReturnRS:
        expectArgs(args, 2, 2);
        return com::Variant(execReturnRS(com::toText(args[0].get()), com::toText(args[1].get())));
    }
    raiseMemberNotFound();
}

}  // namespace hostsys
