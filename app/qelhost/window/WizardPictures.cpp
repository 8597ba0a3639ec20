#include "qelhost/WizardPictures.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "com/ClassRegistry.h"
#include "com/Object.h"
#include "forms/win32/Win32FormView.h"
#include "forms/win32/Win32Services.h"
#include "forms/win32/WindowPicture.h"
#include "wizard/frmImport.h"

namespace {

const char* const kSampleFile = "C:\\data\\导入\\基础价格表.xls";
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

// The real window and services; the open dialog answers with the sample workbook.
class PictureServices : public forms::win32::Win32Services {
protected:
    std::string showOpenFileDialog(forms::OpenFileRequest& request) override {
        request.fileName = kSampleFile;
        return request.fileName;
    }
};

// Answers the wizard's events with the sample texts and takes the waiting steps'
// pictures while their event runs.
class Host : public qelimport::frmImportEvents {
public:
    std::function<void(int)> shoot;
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
        strMsg = kSampleRead;
        blnSuccess = true;
    }
    void DataImporting(std::string& strMsg, bool& blnSuccess) override {
        shoot(6);
        strMsg = kSampleImport;
        blnSuccess = true;
    }
};

std::function<void()>& pending() {
    static std::function<void()> body;
    return body;
}
void CALLBACK runPending(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (auto body = std::exchange(pending(), {})) body();
}

}  // namespace

int renderWizardPictures(const std::wstring& dir) {
    CreateDirectoryW(dir.c_str(), nullptr);
    auto services = std::make_shared<PictureServices>();
    auto previous = forms::setServices(services);
    com::ScopedClass excel("Excel.Application", [] { return sampleApplication(); });
    int failures = 0;
    auto run = [&](bool checkProblems, std::vector<int> shots, int lastStep) {
        qelimport::frmImport frm;
        Host host;
        host.checkProblems = checkProblems;
        frm.SetEvents(&host);
        host.shoot = [&](int step) {
            if (std::find(shots.begin(), shots.end(), step) == shots.end()) return;
            const std::wstring path = dir + L"\\step" + std::to_wstring(step) + L".png";
            if (!forms::win32::saveWindowPicture(services->activeView()->hwnd(), path)) {
                std::fprintf(stderr, "cannot write step%d.png\n", step);
                ++failures;
            }
        };
        pending() = [&] {
            HWND next = services->activeView()->windowFor("cmdNext");
            SendMessageW(services->activeView()->windowFor("cmdBro"), BM_CLICK, 0, 0);
            for (int step = frm.FuncState(); frm.IsLoaded(); step = frm.FuncState()) {
                host.shoot(step);
                if (step >= lastStep) break;
                SendMessageW(next, BM_CLICK, 0, 0);
            }
            frm.Unload();
        };
        SetTimer(nullptr, 0, 0, runPending);
        frm.FuncState(1);
        frm.Show();
    };
    // Steps 1 to 3 with header problems; then a clean check on to the end.
    run(true, {1, 2, 3}, 3);
    run(false, {4, 5, 6, 7}, 7);
    forms::setServices(previous);
    return failures == 0 ? 0 : 1;
}
