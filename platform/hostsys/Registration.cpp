#include "Registration.h"

#include "Connection.h"
#include "ErrorReporter.h"
#include "SaveService.h"
#include "SharedPropertyManager.h"
#include "com/ClassRegistry.h"

namespace hostsys {

void registerClasses() {
    auto& reg = com::ClassRegistry::instance();
    reg.add(SharedPropertyManager::kProgId, [] { return std::make_shared<SharedPropertyManager>(); });
    reg.add(Connection::kProgId, [] { return std::make_shared<Connection>(); });
    reg.add(SaveService::kBasePriceProgId,
            [] { return std::make_shared<SaveService>(SaveService::Kind::BasePrice); });
    reg.add(SaveService::kOpeningStockProgId,
            [] { return std::make_shared<SaveService>(SaveService::Kind::OpeningStock); });
    reg.add(SaveService::kStockCountProgId,
            [] { return std::make_shared<SaveService>(SaveService::Kind::StockCount); });
    reg.add(ErrorReporter::kProgId, [] { return std::make_shared<ErrorReporter>(); });
}

}  // namespace hostsys
