// The window module's entry point (WindowModule.h): the Qt application, the Qt services,
// the host's question before saving over records, the offscreen pictures and the history.
#include <QApplication>
#include <memory>

#include "DuplicateQuestion.h"
#include "HistoryWindow.h"
#include "WindowModule.h"
#include "forms/Services.h"
#include "forms/qt/QtServices.h"
#include "screenshots/WizardScreenshots.h"

namespace {

std::unique_ptr<QApplication> g_application;

void openWindow(int* argc, char** argv) {
    g_application = std::make_unique<QApplication>(*argc, argv);
    QApplication::setApplicationName("qelimport");
    forms::setServices(std::make_shared<forms::qt::QtServices>());
}

void closeWindow() {
    // The Qt services go while their application is still there.
    forms::setServices(nullptr);
    g_application.reset();
}

// A folder that cannot be made, or a picture that failed, is a failed run (3), not the
// window's "left before saving" (1) that the renderer's own 1 would read as.
int renderPictures(const char* dir) { return renderWizardScreenshots(dir) == 0 ? 0 : 3; }

int showHistory(const char* context) { return app::runHistoryWindow(context); }

const QelWindowModule kModule{kWindowModuleVersion, &openWindow,     &app::askAboutDuplicates, &closeWindow,
                              &renderPictures,      &showHistory};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QelWindowModule* qelimport_window_module() { return &kModule; }
