#pragma once
// What the pictures of the wizard's steps show, shared by every renderer's pictures (the
// Qt offscreen ones and the Win32 ones): a stand-in spreadsheet application that opens any
// path and lists three sample sheets, and the sample texts of the result steps.
#include "com/Object.h"

namespace pictures {

extern const char* const kSampleCheck;   // step 3's header problems
extern const char* const kSampleRead;    // step 5's row problems
extern const char* const kSampleImport;  // step 7's save result

// An "Excel.Application" stand-in whose workbooks list the sample sheets.
com::ObjectPtr sampleApplication();

}  // namespace pictures
