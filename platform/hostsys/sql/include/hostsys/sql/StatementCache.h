#pragma once
// Prepared statements of one connection, by SQL text. Bounded: the connection server
// runs whatever queries its callers send, and a caller sending ever new texts must not
// make the cache grow without end. The oldest entry goes first.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "hostsys/sql/Database.h"

namespace hostsys::sql {

class StatementCache {
public:
    static constexpr std::size_t kCapacity = 64;

    std::shared_ptr<Statement> find(std::string_view sql) const;
    void insert(std::string sql, std::shared_ptr<Statement> statement);
    void erase(std::string_view sql);
    void clear();

private:
    std::unordered_map<std::string, std::shared_ptr<Statement>> byText_;
    std::deque<std::string> order_;
};

}  // namespace hostsys::sql
