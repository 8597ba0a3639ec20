#pragma once
// Puts the spreadsheet application in the class registry under "Excel.Application".
namespace excel {

inline constexpr char kProgId[] = "Excel.Application";
void registerClasses();

}  // namespace excel
