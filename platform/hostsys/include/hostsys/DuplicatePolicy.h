#pragma once
// What a save does with a record whose natural key already has a live record from an
// earlier batch. Natural keys:
//   base prices    goods, auxiliary attribute, currency, price type (code and name)
//   opening stock  goods, auxiliary attribute, warehouse, batch number
//   stock count    goods, auxiliary attribute, warehouse, batch number, within one count
//                  (a count is named by the caller's extension entries)
// Records are never overwritten: replace marks the earlier ones superseded by the new
// batch, so undoing it brings them back.
#include <optional>
#include <string>
#include <string_view>

namespace hostsys {

enum class DuplicatePolicy {
    Refuse,   // nothing is saved; the save raises kDuplicatesError
    Replace,  // the earlier records are marked superseded by the new batch
    Skip,     // the new records with existing keys are left out and counted
    Add,      // everything is saved beside what is there
    Ask,      // the host asks the user (覆盖 / 跳过 / 取消) when there are duplicates
};

std::optional<DuplicatePolicy> parseDuplicatePolicy(std::string_view text);
std::string_view policyName(DuplicatePolicy policy);

}  // namespace hostsys
