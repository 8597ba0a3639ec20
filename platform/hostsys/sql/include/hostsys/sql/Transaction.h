#pragma once
// One transaction on a connection: begun on construction, rolled back on destruction
// unless committed. An import is saved whole or not at all because every save runs
// inside one of these and commits only after its last row.
#include "hostsys/sql/Database.h"

namespace hostsys::sql {

class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    // Ends it without keeping anything (a trial run); raises what the database raises.
    void rollBack();

private:
    Database& db_;
    bool open_ = true;
};

}  // namespace hostsys::sql
