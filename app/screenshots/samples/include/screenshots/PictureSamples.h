#pragma once
// What the pictures of the wizard's steps show, shared by every renderer's pictures (the
// Qt offscreen ones and the Win32 ones): a stand-in spreadsheet application that opens any
// path and lists three sample sheets, and the wizard's events answered with the sample
// texts of the result steps.
#include <functional>
#include <string>

#include "com/Object.h"
#include "wizard/frmImport.h"

namespace pictures {

extern const char* const kSampleCheck;   // step 3's header problems
extern const char* const kSampleRead;    // step 5's row problems
extern const char* const kSampleImport;  // step 7's save result

// An "Excel.Application" stand-in whose workbooks list the sample sheets.
com::ObjectPtr sampleApplication();

// Answers the wizard's events with the sample texts; `shoot(step)` takes the waiting
// steps' pictures (2, 4 and 6) while their event runs, and `shootProgress`, when set,
// the reading step's picture with its progress.
class SampleEvents : public qelimport::frmImportEvents {
public:
    std::function<void(int)> shoot;
    std::function<void()> shootProgress;
    bool checkProblems = false;

    void HadFilePath(bool& blnSuccess) override;
    void FileChecking(std::string& strMsg, bool& blnSuccess) override;
    void FileReading(std::string& strMsg, bool& blnSuccess) override;
    void DataImporting(std::string& strMsg, bool& blnSuccess) override;
};

}  // namespace pictures
