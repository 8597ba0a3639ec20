#pragma once
// The host system's servers as the test host plays them: the shared-property manager,
// the database connection (the edition flag from a small settings file), the three
// save services (each writes what it received to a JSON file) and the error reporter.
#include <string>

#include "com/Object.h"

namespace qelhost {

struct HostSettings {
    std::string context;       // published as "PropsString" for this process
    std::string settingsFile;  // "GSPCheck=0|1" lines
    std::string receivedFile;  // where a save service writes what it received
    bool saved = false;        // set by a save service that ran
    bool noteMemory = false;   // a save service prints the process's memory as it begins
    std::string batchFile;     // published as "QelImportBatchFile": the wizard runs headless
    std::string batchSheet;    // published as "QelImportBatchSheet"
};

// The settings of the one host this process plays.
HostSettings& host();

// Registers every host server in the process's class registry.
void registerHostServers();

// A Dictionary of the host's own making: answers the members of the container
// library's Dictionary without being one of its objects.
com::ObjectPtr makeHostDictionary();

}  // namespace qelhost
