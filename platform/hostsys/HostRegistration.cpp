#include "hostsys/HostRegistration.h"

#include "com/ClassRegistry.h"
#include "hostsys/Connection.h"
#include "hostsys/ErrorReporter.h"
#include "hostsys/SaveService.h"
#include "hostsys/SharedPropertyManager.h"

namespace hostsys {

void registerClasses() {
    auto& reg = com::ClassRegistry::instance();
    reg.add(SharedPropertyManager::kProgId, [] { return SharedPropertyManager::create(); });
    reg.add(Connection::kProgId, [] { return Connection::create(); });
    reg.add(SaveService::kBasePriceProgId, [] { return std::make_shared<SaveService>(SaveService::Kind::BasePrice); });
    reg.add(SaveService::kOpeningStockProgId,
            [] { return std::make_shared<SaveService>(SaveService::Kind::OpeningStock); });
    reg.add(SaveService::kStockCountProgId,
            [] { return std::make_shared<SaveService>(SaveService::Kind::StockCount); });
    reg.add(ErrorReporter::kProgId, [] { return std::make_shared<ErrorReporter>(); });
}

}  // namespace hostsys
