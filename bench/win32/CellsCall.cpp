// One late-bound Cells call from the component to the in-process spreadsheet through
// the COM bridge (DispatchObject -> IDispatch::Invoke -> the worksheet), per call,
// beside the same call without the bridge. Runs under Wine:
//   wine bench_cells_call.exe WORKBOOK [CALLS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "com/ClassRegistry.h"
#include "excel/SpreadsheetRegistration.h"
#include "win32/DispatchObject.h"
#include "win32/Identity.h"
#include "win32/Text.h"

namespace {

double seconds() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Reads `calls` cells row by row over the first 14 columns, the importers' pattern.
double perCall(const com::ObjectPtr& sheet, long calls, std::size_t& nonEmpty) {
    com::DispId cells = sheet->getIdsOfNames("Cells");
    const double start = seconds();
    for (long i = 0; i < calls; ++i) {
        com::Arg args[2] = {com::Arg(com::Variant(static_cast<std::int32_t>(2 + (i / 14) % 65000))),
                            com::Arg(com::Variant(static_cast<std::int32_t>(1 + i % 14)))};
        com::Variant v = sheet->invoke(cells, com::InvokeKind::PropertyGet, com::Args(args, 2));
        if (!v.isEmpty()) ++nonEmpty;
    }
    return (seconds() - start) / static_cast<double>(calls) * 1e9;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_cells_call WORKBOOK [CALLS]\n");
        return 64;
    }
    const long calls = argc > 2 ? std::wcstol(argv[2], nullptr, 10) : 2000000;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    excel::registerClasses();
    com::ObjectPtr app = com::createObject("Excel.Application");
    com::ObjectPtr books = com::getProperty(app, "Workbooks").objectOrNull();
    com::callMethod(books, "Open", {com::Arg(com::Variant(win32::narrow(argv[1], wcslen(argv[1]))))});
    com::ObjectPtr book = com::getProperty(books, "Item", {com::Arg(std::int32_t{1})}).objectOrNull();
    com::ObjectPtr sheets = com::getProperty(book, "Worksheets").objectOrNull();
    com::ObjectPtr sheet = com::getProperty(sheets, "Item", {com::Arg(std::int32_t{1})}).objectOrNull();

    // The sheet as another module sees it: its IDispatch, called through the bridge.
    IDispatch* disp = win32::dispatchFor(sheet);
    com::ObjectPtr remote = std::make_shared<win32::DispatchObject>(disp);

    std::size_t a = 0, b = 0;
    perCall(remote, calls / 10, a);  // warm up
    a = 0;
    double bridged = perCall(remote, calls, a);
    double direct = perCall(sheet, calls, b);
    std::printf("Cells through the COM bridge: %.0f ns per call (%ld calls, %zu non-empty)\n", bridged, calls, a);
    std::printf("Cells without the bridge:     %.0f ns per call\n", direct);
    remote.reset();
    disp->Release();
    CoUninitialize();
    return a == b ? 0 : 1;
}
