#pragma once
// Until the Win32 renderer is in, the component's wizard runs on the headless forms
// services inside the DLL. A host that wants an import run without a user (the test
// host's batch mode) names the workbook and sheet in QELIMPORT_BATCH_FILE and
// QELIMPORT_BATCH_SHEET; the wizard is then driven as the Linux batch mode drives it:
// browse, pick the sheet, Next while it is enabled, each step's texts on standard output.
namespace qelserver {

// Reads the environment once per Import object; without a file named, the headless
// wizard closes at once, as its close button would.
void prepareHeadlessWizard();

}  // namespace qelserver
