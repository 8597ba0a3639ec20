#pragma once
// The wizard's pictures for the documentation, drawn by the Qt renderer from sample texts.
#include <string>

// Renders the seven steps of the import wizard with sample texts to DIR/step1.png ...
// DIR/step7.png, and step 4 during a long read with its progress to
// DIR/step4-progress.png. Creates an offscreen QApplication when the program has none.
// Returns 0 on success, 1 when a picture could not be written.
int renderWizardScreenshots(const std::string& dir);
