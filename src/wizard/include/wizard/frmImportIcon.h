#pragma once
// The wizard's icon (res/frmImport.ico, 16x16 and 32x32), embedded at build time.
#include <cstddef>
#include <cstdint>

namespace qelimport {
extern const std::uint8_t kFrmImportIcon[];
extern const std::size_t kFrmImportIconSize;
}  // namespace qelimport
