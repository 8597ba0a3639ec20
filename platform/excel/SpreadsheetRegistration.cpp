#include "excel/SpreadsheetRegistration.h"

#include "com/ClassRegistry.h"
#include "excel/Application.h"

namespace excel {

void registerClasses() {
    com::ClassRegistry::instance().add(kProgId, [] { return std::make_shared<Application>(); });
}

}  // namespace excel
