#pragma once
// Registers the host system's servers under their ProgIDs: "Dovrin.Tallyset",
// "orvqelconnection.connection", "OrvQelImport.SaveBasePriceTable",
// "OrvQelImport.SaveInitialData", "OrvQelImport.SaveCheckData" and "ZUBEL.ZUF".
namespace hostsys {

void registerClasses();

}  // namespace hostsys
