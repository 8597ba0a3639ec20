#include "Registration.h"

#include "Application.h"
#include "com/ClassRegistry.h"

namespace excel {

void registerClasses() {
    com::ClassRegistry::instance().add(kProgId, [] { return std::make_shared<Application>(); });
}

}  // namespace excel
