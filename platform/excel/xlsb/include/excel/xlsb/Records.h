#pragma once
// The BIFF12 record types the binary workbook reader looks at, by the part they are in.
#include <cstdint>

namespace xlsb::rec {

// Worksheet part.
inline constexpr std::uint16_t RowHdr = 0x0000;
inline constexpr std::uint16_t CellBlank = 0x0001;
inline constexpr std::uint16_t CellRk = 0x0002;
inline constexpr std::uint16_t CellError = 0x0003;
inline constexpr std::uint16_t CellBool = 0x0004;
inline constexpr std::uint16_t CellReal = 0x0005;
inline constexpr std::uint16_t CellSt = 0x0006;
inline constexpr std::uint16_t CellIsst = 0x0007;
inline constexpr std::uint16_t FmlaString = 0x0008;
inline constexpr std::uint16_t FmlaNum = 0x0009;
inline constexpr std::uint16_t FmlaBool = 0x000A;
inline constexpr std::uint16_t FmlaError = 0x000B;
inline constexpr std::uint16_t CellRString = 0x003E;
inline constexpr std::uint16_t BeginSheetData = 0x0091;
inline constexpr std::uint16_t EndSheetData = 0x0092;

// Shared strings part.
inline constexpr std::uint16_t SstItem = 0x0013;
inline constexpr std::uint16_t BeginSst = 0x009F;
inline constexpr std::uint16_t EndSst = 0x00A0;

// Workbook part.
inline constexpr std::uint16_t BeginBook = 0x0083;
inline constexpr std::uint16_t WbProp = 0x0099;
inline constexpr std::uint16_t BundleSh = 0x009C;

// Styles part.
inline constexpr std::uint16_t Fmt = 0x002C;
inline constexpr std::uint16_t Xf = 0x002F;
inline constexpr std::uint16_t BeginCellXfs = 0x0269;
inline constexpr std::uint16_t EndCellXfs = 0x026A;

}  // namespace xlsb::rec
