#pragma once
// The window's question before saving over records already in the database: a message
// box of the host's own with the buttons 覆盖, 跳过 and 取消.
#include <optional>
#include <string>

#include "hostsys/DuplicatePolicy.h"

namespace app {

// Replace, Skip, or nullopt when the user cancels (or closes the box).
std::optional<hostsys::DuplicatePolicy> askAboutDuplicates(const std::string& question);

}  // namespace app
