#include "hostsys/sql/StatementCache.h"

#include <algorithm>

namespace hostsys::sql {

std::shared_ptr<Statement> StatementCache::find(std::string_view sql) const {
    // One string built per lookup; the texts are short and this stays far below the
    // cost of running the statement.
    auto it = byText_.find(std::string(sql));
    return it == byText_.end() ? nullptr : it->second;
}

void StatementCache::insert(std::string sql, std::shared_ptr<Statement> statement) {
    if (byText_.count(sql)) erase(sql);
    while (byText_.size() >= kCapacity && !order_.empty()) {
        byText_.erase(order_.front());
        order_.pop_front();
    }
    order_.push_back(sql);
    byText_.emplace(std::move(sql), std::move(statement));
}

void StatementCache::erase(std::string_view sql) {
    auto it = byText_.find(std::string(sql));
    if (it == byText_.end()) return;
    byText_.erase(it);
    order_.erase(std::find(order_.begin(), order_.end(), sql));
}

void StatementCache::clear() {
    byText_.clear();
    order_.clear();
}

}  // namespace hostsys::sql
