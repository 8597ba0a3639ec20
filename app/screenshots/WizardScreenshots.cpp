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
#include "wizard/frmImport.h"

namespace {

using forms::qt::toQString;

const char* const kSampleFile = "/srv/data/导入/基础价格表.xls";
const char* const kSampleSheets[] = {"基础价格", "Sheet2", "Sheet3"};
const char* const kSampleCheck =
    "工作薄第1行第2列不是“商品名称”。\r\n工作薄第1行第5列不是“币别名称”。\r\n工作薄第1行最后一列不是“备注”。\r\n";
const char* const kSampleRead =
    "第5行第4列应该为数值。如果继续导入,该字段将被舍弃。\r\n第9行第6列应该为数值。如果继续导入,该字段将被舍弃。\r\n"
    "第12行第5列应该为数值。如果继续导入,该字段将被舍弃。\r\n第20行第4列应该为数值。如果继续导入,该字段将被舍弃。\r\n"
    "第21行第4列应该为数值。如果继续导入,该字段将被舍弃。\r\n第33行第7列应该为数值。如果继续导入,该字段将被舍弃。\r\n"
    "第34行第7列应该为数值。如果继续导入,该字段将被舍弃。\r\n";
const char* const kSampleImport = "共导入 128 条基础价格记录。\r\n其中 3 条记录的商品编号不存在，已跳过。\r\n";

// A workbook server for the pictures: opens anything and lists the sample sheets.
class SampleObject : public com::Object {
public:
    using Handler = std::function<com::Variant(com::InvokeKind, com::Args)>;
    void on(std::string name, Handler h) { members_.push_back({std::move(name), std::move(h)}); }
    com::DispId getIdsOfNames(std::string_view name) const override {
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (members_[i].first == name) return static_cast<com::DispId>(i + 1);
        raiseMemberNotFound();
    }
    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override {
        if (id < 1 || static_cast<std::size_t>(id) > members_.size()) raiseMemberNotFound();
        return members_[static_cast<std::size_t>(id - 1)].second(kind, args);
    }

private:
    std::vector<std::pair<std::string, Handler>> members_;
};

com::ObjectPtr sampleApplication() {
    using com::Variant;
    auto sheets = std::make_shared<SampleObject>();
    sheets->on("Count", [](auto, auto) { return Variant(std::int32_t(std::size(kSampleSheets))); });
    sheets->on("Item", [](auto, com::Args a) {
        auto ws = std::make_shared<SampleObject>();
        std::string name = kSampleSheets[com::toInt32(a[0].get()) - 1];
        ws->on("Name", [name](auto, auto) { return Variant(name); });
        return Variant(ws);
    });
    auto book = std::make_shared<SampleObject>();
    book->on("Worksheets", [sheets](auto, auto) { return Variant(sheets); });
    auto books = std::make_shared<SampleObject>();
    books->on("Open", [book](auto, auto) { return Variant(book); });
    books->on("Item", [book](auto, auto) { return Variant(book); });
    auto app = std::make_shared<SampleObject>();
    for (const char* flag : {"Visible", "DisplayAlerts", "Quit"}) app->on(flag, [](auto, auto) { return Variant(); });
    app->on("Workbooks", [books](auto, auto) { return Variant(books); });
    return app;
}

// The dialog with a plain title bar of its own, since an offscreen window has none.
QPixmap framed(forms::qt::QtFormView& view) {
    const QPixmap client = view.grab();
    const int bar = 24, border = 1;
    QPixmap out(client.width() + 2 * border, client.height() + bar + border);
    out.fill(QColor(90, 110, 140));
    QPainter p(&out);
    p.fillRect(border, border, client.width(), bar - border, QColor(58, 110, 165));
    QIcon icon = view.windowIcon();
    if (!icon.isNull()) p.drawPixmap(border + 4, border + (bar - 16) / 2, icon.pixmap(16, 16));
    QFont f = forms::qt::toQFont(forms::Font{"宋体", 9, true, false, false, forms::charset::Gb2312});
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(border + 26, border, client.width() - 60, bar - border), Qt::AlignVCenter | Qt::AlignLeft,
               view.windowTitle());
    p.drawText(QRect(out.width() - bar - border, border, bar - 2, bar - border), Qt::AlignCenter, QStringLiteral("×"));
    p.drawPixmap(border, bar, client);
    return out;
}

// Answers the wizard's events with the sample texts and takes the waiting steps'
// pictures while their event runs.
class Host : public qelimport::frmImportEvents {
public:
    std::function<void(int)> shoot;
    std::function<void()> shootProgress;
    bool checkProblems = false;
    void HadFilePath(bool& blnSuccess) override {
        shoot(2);
        blnSuccess = true;
    }
    void FileChecking(std::string& strMsg, bool& blnSuccess) override {
        strMsg = checkProblems ? kSampleCheck : "";
        blnSuccess = true;
    }
    void FileReading(std::string& strMsg, bool& blnSuccess) override {
        shoot(4);
        if (shootProgress) shootProgress();
        strMsg = kSampleRead;
        blnSuccess = true;
    }
    void DataImporting(std::string& strMsg, bool& blnSuccess) override {
        shoot(6);
        strMsg = kSampleImport;
        blnSuccess = true;
    }
};

}  // namespace

int renderWizardScreenshots(const std::string& dir) {
    std::unique_ptr<QApplication> ownApp;
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
    auto previous = forms::setServices(headless);
    auto previousMeasurer = forms::setTextMeasurer(forms::qt::qtTextExtent);
    com::ScopedClass excel("Excel.Application", [] { return sampleApplication(); });

    int failures = 0;
    auto run = [&](bool checkProblems, std::vector<int> shots, int lastStep) {
        qelimport::frmImport frm;
        forms::qt::QtFormView view(frm.form());
        Host host;
        host.checkProblems = checkProblems;
        frm.SetEvents(&host);
        host.shoot = [&](int step) {
            if (std::find(shots.begin(), shots.end(), step) == shots.end()) return;
            const QString path = QDir(outDir).filePath(QStringLiteral("step%1.png").arg(step));
            if (!framed(view).save(path)) {
                std::fprintf(stderr, "cannot write %s\n", forms::qt::toUtf8(path).c_str());
                ++failures;
            }
        };
        // Step 4 once more, a while into a long read.
        host.shootProgress = [&] {
            if (std::find(shots.begin(), shots.end(), 4) == shots.end()) return;
            view.paintProgress(forms::ProgressMeter::viewOf(com::ProgressKind::RowsRead, 12000, 65536));
            const QString path = QDir(outDir).filePath(QStringLiteral("step4-progress.png"));
            if (!framed(view).save(path)) {
                std::fprintf(stderr, "cannot write %s\n", forms::qt::toUtf8(path).c_str());
                ++failures;
            }
            view.hideProgress();
        };
        headless->queueFileName(kSampleFile);
        headless->queueClick("cmdBro");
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

    forms::setTextMeasurer(previousMeasurer);
    forms::setServices(previous);
    return failures == 0 ? 0 : 1;
}
