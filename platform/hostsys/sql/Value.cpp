#include "Value.h"

#include <cstdio>

namespace hostsys::sql {

std::string toIsoText(const Timestamp& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

}  // namespace hostsys::sql
