#pragma once
// The base price importer (import type 1): six fixed columns, then any number of price
// types of three columns each (base, lowest, highest price), then the remark column.
// Every data row gives one record per price type.
#include <array>
#include <cstdint>

#include "importers/IImport.h"
#include "nvx/Key.h"

namespace qelimport {

class BasePriceTable final : public IImport {
public:
    BasePriceTable();

    bool CheckData(com::ObjectPtr& wsheet, std::string& strReturn) override;
    bool ReadData(com::ObjectPtr& wsheet, nvx::VectorPtr& vecReturn, std::string& strReturn) override;
    nvx::VectorPtr Data() const override { return m_vecRecords; }

    // The layout the latest accepted group rule found (0 before any).
    std::int32_t PriceTypes() const { return m_lngPriceTypes; }
    std::int32_t RemarkColumn() const { return m_lngRemarkCol; }

private:
    nvx::VectorPtr m_vecRecords;
    std::int32_t m_lngPriceTypes = 0;
    std::int32_t m_lngRemarkCol = 0;
    std::array<nvx::Key, 13> m_arrHeader;  // entries 1 to 12: titles and record keys
};

}  // namespace qelimport
