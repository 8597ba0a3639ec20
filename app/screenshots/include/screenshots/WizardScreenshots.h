#pragma once
#include <string>

// Renders the seven steps of the import wizard with sample texts to DIR/step1.png ...
// DIR/step7.png. Creates an offscreen QApplication when the program has none.
// Returns 0 on success, 1 when a picture could not be written.
int renderWizardScreenshots(const std::string& dir);
