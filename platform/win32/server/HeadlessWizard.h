#pragma once
// The services the component's wizard runs on inside the DLL: the Win32 window and
// dialogs for a host with a user. A host that wants an import run without one (the
// test host's batch mode) names the workbook and sheet in QELIMPORT_BATCH_FILE and
// QELIMPORT_BATCH_SHEET; the wizard then runs headless, driven as the Linux batch mode
// drives it: browse, pick the sheet, Next while it is enabled, each step's texts on
// standard output.
namespace qelserver {

// Chooses the services when an Import object is made, from the environment then.
void prepareWizardServices();

}  // namespace qelserver
