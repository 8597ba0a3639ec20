/*
 * Drives the real wizard form without a user and saves a picture of each step. Headless services,
 * a Qt text measurer and a sample spreadsheet application are put in place first; two runs then
 * click through the form, one stopping at header problems and one going on to the last step. The
 * run's callbacks take the pictures, and a shared failure count becomes the exit status. The
 * former services and measurer are put back at the end.
 */
#include "screenshots/WizardScreenshots.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "com/ClassRegistry.h"
#include "forms/HeadlessServices.h"
#include "forms/ProgressMeter.h"
#include "forms/UserInput.h"
#include "forms/qt/QtConvert.h"
#include "forms/qt/QtFormView.h"
#include "screenshots/PictureSamples.h"
#include "wizard/frmImport.h"

namespace {

using forms::qt::toQString;

const char* const kSampleFile = "/srv/data/导入/基础价格表.xls";
using pictures::sampleApplication;

// The dialog with a plain title bar of its own, since an offscreen window has none.
QPixmap framed(forms::qt::QtFormView& view) {
    const QPixmap client = view.grab();
    const int bar = 24, border = 1;
    // The top border lies inside the bar, so only the bottom one adds height: a 600 x 400 client
    // gives 602 x 425.
    QPixmap out(client.width() + 2 * border, client.height() + bar + border);
    out.fill(QColor(90, 110, 140));
    QPainter p(&out);
    p.fillRect(border, border, client.width(), bar - border, QColor(58, 110, 165));
    QIcon icon = view.windowIcon();
    if (!icon.isNull()) p.drawPixmap(border + 4, border + (bar - 16) / 2, icon.pixmap(16, 16));
    QFont f = forms::qt::toQFont(forms::Font{"宋体", 9, true, false, false, forms::charset::Gb2312});
    p.setFont(f);
    p.setPen(Qt::white);
    // The 60 pixels taken off keep a long title clear of the icon on the left and the cross on the
    // right.
    p.drawText(QRect(border + 26, border, client.width() - 60, bar - border), Qt::AlignVCenter | Qt::AlignLeft,
               view.windowTitle());
    p.drawText(QRect(out.width() - bar - border, border, bar - 2, bar - border), Qt::AlignCenter, QStringLiteral("×"));
    p.drawPixmap(border, bar, client);
    return out;
}

}  // namespace

int renderWizardScreenshots(const std::string& dir) {
    std::unique_ptr<QApplication> ownApp;
    // An application that already exists is used as it is, since Qt allows only one.
    if (!QApplication::instance()) {
        // Must come before the QApplication is built, which reads the variable then. A platform
        // already set is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to these, so they are static to outlive it.
        static int argc = 1;
        static char arg0[] = "wizard-screenshots";
        static char* argv[] = {arg0, nullptr};
        ownApp = std::make_unique<QApplication>(argc, argv);
    }
    const QString outDir = toQString(dir);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", dir.c_str());
        return 1;
    }

    auto headless = std::make_shared<forms::HeadlessServices>();
    // Nothing is replaced before this point, so the early return above has nothing to restore.
    auto previous = forms::setServices(headless);
    auto previousMeasurer = forms::setTextMeasurer(forms::qt::qtTextExtent);
    com::ScopedClass excel("Excel.Application", [] { return sampleApplication(); });

    int failures = 0;
    // Each run has a form and view of its own. `shots` lists the steps to save, and `lastStep` is
    // where the clicking stops.
    auto run = [&](bool checkProblems, std::vector<int> shots, int lastStep) {
        qelimport::frmImport frm;
        forms::qt::QtFormView view(frm.form());
        pictures::SampleEvents host;
        host.checkProblems = checkProblems;
        frm.SetEvents(&host);
        host.shoot = [&](int step) {
            if (std::find(shots.begin(), shots.end(), step) == shots.end()) return;
            const QString path = QDir(outDir).filePath(QStringLiteral("step%1.png").arg(step));
            if (!framed(view).save(path)) {
                std::fprintf(stderr, "cannot write %s\n", forms::qt::toUtf8(path).c_str());
                // A failed save is counted and the run goes on, so the other pictures are still
                // tried.
                ++failures;
            }
        };
        // Step 4 once more, a while into a long read.
        host.shootProgress = [&] {
            // Only the run that lists step 4 makes this picture.
            if (std::find(shots.begin(), shots.end(), 4) == shots.end()) return;
            view.paintProgress(forms::ProgressMeter::viewOf(com::ProgressKind::RowsRead, 12000, 65536));
            const QString path = QDir(outDir).filePath(QStringLiteral("step4-progress.png"));
            if (!framed(view).save(path)) {
                std::fprintf(stderr, "cannot write %s\n", forms::qt::toUtf8(path).c_str());
                ++failures;
            }
            // Takes the meter away again so that it does not stay in later pictures.
            view.hideProgress();
        };
        // The file name and the browse click are queued before Show, so they are ready once the
        // form runs.
        headless->queueFileName(kSampleFile);
        headless->queueClick("cmdBro");
        // Takes the picture before clicking Next, while the form still shows that step. With
        // lastStep 3 it clicks at steps 1 and 2 and returns false at 3.
        headless->onIdle = [&](forms::Form& form) {
            const int step = frm.FuncState();
            host.shoot(step);
            if (step >= lastStep) return false;
            return forms::click(form, "cmdNext");
        };
        frm.FuncState(1);
        frm.Show();
    };
    // Steps 1 to 3 with header problems; then a clean check on to the end.
    run(true, {1, 2, 3}, 3);
    run(false, {4, 5, 6, 7}, 7);

    // Both runs have ended and their forms are destroyed by now, so none of them sees the change.
    forms::setTextMeasurer(previousMeasurer);
    forms::setServices(previous);
    return failures == 0 ? 0 : 1;
}
