#pragma once
// What a recordset and its fields share: the rows, read in full when the query ran,
// and the cursor. A field reads the row the cursor is on at the moment it is read,
// so a field taken before MoveNext shows the next row afterwards.
#include <cstddef>

#include "hostsys/sql/Database.h"

namespace hostsys {

struct RecordsetData {
    sql::ResultSet result;
    std::ptrdiff_t position = 0;  // -1: before the first row; rows.size(): after the last
    bool open = true;

    bool atRow() const { return open && position >= 0 && static_cast<std::size_t>(position) < result.rows.size(); }
};

}  // namespace hostsys
