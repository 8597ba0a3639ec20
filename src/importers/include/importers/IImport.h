#pragma once
// The importer interface: the controller drives every import type through it without
// knowing which sheet layout it is reading.
#include <string>

#include "com/Object.h"
#include "nvx/Vector.h"

namespace qelimport {

class IImport {
public:
    virtual ~IImport() = 0;

    // Replaces strReturn with one line per header problem (empty text: the header is
    // acceptable). False: an unexpected error, already reported; strReturn unchanged.
    virtual bool CheckData(com::ObjectPtr& wsheet, std::string& strReturn) {
        (void)wsheet;
        (void)strReturn;
        return false;
    }
    // Appends one line per row or cell problem to strReturn and sets vecReturn to a
    // clone of the accepted records. False: an unexpected error, already reported;
    // vecReturn unchanged, the lines appended before it kept.
    virtual bool ReadData(com::ObjectPtr& wsheet, nvx::VectorPtr& vecReturn, std::string& strReturn) {
        (void)wsheet;
        (void)vecReturn;
        (void)strReturn;
        return false;
    }
    // The importer's own records of its latest reading (not a copy); none before it.
    virtual nvx::VectorPtr Data() const { return nullptr; }
};

inline IImport::~IImport() = default;

}  // namespace qelimport
