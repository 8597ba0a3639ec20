#pragma once
// The opening stock importer (import type 2): one balance per goods item, auxiliary
// attribute, warehouse and batch, in twelve fixed columns.
#include <array>

#include "importers/IImport.h"
#include "nvx/Key.h"

namespace qelimport {

class InitialTable final : public IImport {
public:
    InitialTable();

    bool CheckData(com::ObjectPtr& wsheet, std::string& strReturn) override;
    bool ReadData(com::ObjectPtr& wsheet, nvx::VectorPtr& vecReturn, std::string& strReturn) override;
    nvx::VectorPtr Data() const override { return m_vecRecords; }

private:
    std::array<nvx::Key, 13> m_arrHeader;  // entries 1 to 12: titles and record keys
    nvx::VectorPtr m_vecRecords;
};

}  // namespace qelimport
