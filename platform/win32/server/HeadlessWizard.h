#pragma once
// The services the component's wizard runs on inside the DLL: the Win32 window and
// dialogs for a host with a user. A host that wants an import run without one (the
// test host's batch mode) publishes, for its own process, the shared properties
// "QelImportBatchFile" and "QelImportBatchSheet" (the property manager's GetProperty);
// the wizard then runs headless, driven by the host client's own batch driver: browse, pick
// the sheet, Next while it is enabled, each step's texts on standard output.
#include <string>

namespace qelserver {

inline const std::string kBatchFileProperty = "QelImportBatchFile";
inline const std::string kBatchSheetProperty = "QelImportBatchSheet";

// Chooses the services when an Import object is made, from the host's properties then.
void prepareWizardServices();

}  // namespace qelserver
