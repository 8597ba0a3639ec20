#include "hostsys/Connection.h"

#include <optional>

#include "com/AsciiText.h"
#include "hostsys/HostErrors.h"
#include "hostsys/sql/ConnectionPool.h"

namespace hostsys {

namespace {
enum : com::DispId { kExecReturnRS = 1 };
constexpr com::Member kMembers[] = {{"ExecReturnRS", kExecReturnRS}};
constexpr std::string_view kDoingQuery = "执行查询失败";
}  // namespace

std::span<const com::Member> Connection::members() const { return kMembers; }

std::shared_ptr<Connection> Connection::create() {
    // A connection object holds nothing of its own (the database connections are the
    // pool's, the recordsets it hands out are kept per thread below), so a thread is
    // given the same one every time: the edition flag creates one per read.
    thread_local const auto instance = std::make_shared<Connection>();
    return instance;
}

com::DispId Connection::getIdsOfNames(std::string_view name) const {
    if (name == "ExecReturnRS") return kExecReturnRS;  // spelt as the component spells it
    return Object::getIdsOfNames(name);
}

namespace {

// True for a plain SELECT of columns (no function calls, no subqueries) from
// t_systemprofile alone: its result can change only when that table changes.
bool readsOnlySystemProfile(std::string_view sql) {
    std::string s = com::asciiLowered(sql);
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    auto word = [&](std::size_t& at) {
        while (at < s.size() && s[at] == ' ') ++at;
        std::size_t b = at;
        while (at < s.size() && s[at] != ' ') ++at;
        return std::string_view(s).substr(b, at - b);
    };
    if (s.find_first_of("();") != std::string::npos) return false;
    std::size_t at = 0;
    if (word(at) != "select") return false;
    std::size_t from = s.find(" from ");
    if (from == std::string::npos) return false;
    at = from + 6;
    if (word(at) != "t_systemprofile") return false;
    std::string_view rest = std::string_view(s).substr(at);
    for (std::string_view w : {" join ", " select ", " union ", " from ", " for ", ","})
        if (rest.find(w) != std::string_view::npos) return false;
    return true;
}

// The last recordsets this thread's connection objects handed out, by context and
// query: the component asks for the edition flag with the same text many thousand
// times, and each time gets the same statement run again into the same recordset
// (when it let go of the one before, as it does).
struct Reuse {
    std::string context, sql;
    sql::DatabasePtr db;  // the connection it was read from: a new one reads afresh
    std::shared_ptr<sql::Statement> statement;
    std::shared_ptr<Recordset> recordset;
    bool profileOnly = false;
    std::optional<std::uint64_t> stamp;  // the profile stamp its rows were read at
};
constexpr std::size_t kReuseSlots = 4;
thread_local Reuse reuse[kReuseSlots];
thread_local std::size_t nextSlot = 0;

}  // namespace

std::shared_ptr<Recordset> Connection::execReturnRS(std::string_view context, std::string_view sql) {
    try {
        sql::DatabasePtr db = sql::connect(context);
        Reuse* slot = nullptr;
        for (Reuse& r : reuse)
            if (r.db && r.sql == sql && r.context == context) slot = &r;
        if (!slot) {
            slot = &reuse[nextSlot++ % kReuseSlots];
            *slot = Reuse{std::string(context),        std::string(sql), nullptr, nullptr, nullptr,
                          readsOnlySystemProfile(sql), std::nullopt};
        }
        if (slot->db != db) {
            slot->db = db;
            slot->statement.reset();
            slot->stamp.reset();
        }
        // Taken before the query runs, so a change told while it runs is not lost.
        std::optional<std::uint64_t> stamp = slot->profileOnly ? db->profileStamp() : std::nullopt;
        const bool unchanged = stamp && slot->stamp == stamp && slot->recordset;
        if (!slot->recordset || !slot->recordset->heldOnlyBy(slot->recordset)) {
            // Still held by a caller: that one keeps its rows, this call gets its own.
            slot->recordset = std::make_shared<Recordset>(unchanged ? slot->recordset->result() : sql::ResultSet{});
        }
        if (!unchanged) {
            slot->stamp.reset();
            if (!slot->statement || slot->statement->stale()) slot->statement = db->prepare(sql);
            slot->statement->queryInto({}, slot->recordset->result());
            slot->stamp = stamp;
        }
        slot->recordset->rewind();
        return slot->recordset;
    } catch (const sql::DatabaseError& e) {
        for (Reuse& r : reuse) r = Reuse{};
        raiseDatabaseError(e, kProgId, kDoingQuery);
    }
}

com::Variant Connection::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    (void)kind;
    switch (id) {
    case kExecReturnRS: {
        expectArgs(args, 2, 2);
        std::string context, sql;
        return com::Variant(execReturnRS(com::textOf(args[0].get(), context), com::textOf(args[1].get(), sql)));
    }
    }
    raiseMemberNotFound();
}

}  // namespace hostsys
