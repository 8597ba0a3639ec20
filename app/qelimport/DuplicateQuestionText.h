#pragma once
// The window's question before saving over records already in the database, in words:
// how many records, which keys (spaces shown), which earlier batches hold them, what each
// answer does and how a batch is taken back afterwards.
#include <string>

#include "hostsys/BatchContext.h"

namespace app {

std::string duplicateQuestionText(const hostsys::DuplicateFinding& finding);

}  // namespace app
