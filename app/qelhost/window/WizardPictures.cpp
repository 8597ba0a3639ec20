/*
 * Drives the import wizard through its real Win32 window in two passes and saves a PNG of each
 * step. renderWizardPictures puts its own services and an Excel.Application class in place; each
 * pass then leaves its clicking in pending() and shows the form, and a timer runs that body from
 * the message loop. The services and the pending body are shared, so the passes run one after the
 * other.
 */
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
#include "screenshots/PictureSamples.h"
#include "wizard/frmImport.h"

namespace {

const char* const kSampleFile = "C:\\data\\导入\\基础价格表.xls";
using pictures::sampleApplication;

// The real window and services; the open dialog answers with the sample workbook.
class PictureServices : public forms::win32::Win32Services {
protected:
    std::string showOpenFileDialog(forms::OpenFileRequest& request) override {
        request.fileName = kSampleFile;
        return request.fileName;
    }
};

std::function<void()>& pending() {
    static std::function<void()> body;
    return body;
}
void CALLBACK runPending(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    // Emptied before the call: the clicks in the body can dispatch further messages, and none of
    // them may start it again.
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
        pictures::SampleEvents host;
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
            // The step is read again after each click. Pass one shoots 1, 2 and 3 and breaks
            // there; pass two clicks through 1 to 3, which its list leaves out, and breaks at 7.
            for (int step = frm.FuncState(); frm.IsLoaded(); step = frm.FuncState()) {
                host.shoot(step);
                if (step >= lastStep) break;
                SendMessageW(next, BM_CLICK, 0, 0);
            }
            frm.Unload();
        };
        // Set before Show, because the body refers to this pass's locals and has to run while they
        // exist.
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
