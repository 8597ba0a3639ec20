#pragma once
// The stock count importer (import type 3): counted, adjustment and book quantities per
// goods item, warehouse, unit and batch, in the standard layout or in the layout of the
// pharmaceutical edition, as the host database's edition flag says at each read of it.
#include <array>
#include <cstdint>

#include "importers/IImport.h"
#include "nvx/Key.h"

namespace qelimport {

class CheckDataTable : public IImport {
public:
    // Reads the edition flag; a failing read is not trapped here and no importer is made.
    CheckDataTable();

    bool CheckData(com::ObjectPtr& wsheet, std::string& strReturn) override;
    bool ReadData(com::ObjectPtr& wsheet, nvx::VectorPtr& vecReturn, std::string& strReturn) override;
    nvx::VectorPtr Data() const override { return m_vecRecords; }

    // The flag as most recently read.
    bool IsGsp() const { return m_blnGsp; }

private:
    void Initialize();
    void SetGspColumns();
    void SetStandardColumns();
    bool isGspVersion() const;

    std::array<nvx::Key, 15> m_arrHeader;  // entries 1 to 14: titles and record keys
    bool m_blnGsp = false;
    nvx::VectorPtr m_vecRecords;
};

// The class is called CheckData by the host; C++ does not let a class own a member
// function of its own name, so the name is given to it here.
using CheckData = CheckDataTable;

}  // namespace qelimport
