#include "hostsys/sql/Transaction.h"

namespace hostsys::sql {

Transaction::Transaction(Database& db) : db_(db) {
    // SQLite: take the write lock now, so that two writers wait for each other
    // instead of one failing half-way when its read lock cannot be upgraded.
    db_.execute(db_.dialect() == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        db_.execute("ROLLBACK");
    } catch (...) {
        // The connection is gone; the server discards the transaction with it.
    }
}

void Transaction::rollBack() {
    db_.execute("ROLLBACK");
    open_ = false;
}

void Transaction::commit() {
    db_.execute("COMMIT");
    open_ = false;
}

}  // namespace hostsys::sql
