// libxlsxwriter, loaded when an .xlsx workbook (a template) is first written: it brings
// minizip and libcrypto with it, and an import never needs any of them.
//
// Its forwarders (see ondemand/Library.h), held to xlsxwriter.h: a function newly used
// elsewhere needs its line here, or the link fails naming it.
#include <xlsxwriter.h>

#include "ondemand/Library.h"

QEL_ON_DEMAND_LIBRARY("the .xlsx writing library")

extern "C" {

// One forwarder a line, as the formatter would not keep them.
// clang-format off

// Workbooks.
lxw_workbook* workbook_new(const char* filename) QEL_FORWARD(workbook_new, filename)
lxw_worksheet* workbook_add_worksheet(lxw_workbook* workbook, const char* sheetname) QEL_FORWARD(workbook_add_worksheet, workbook, sheetname)
lxw_format* workbook_add_format(lxw_workbook* workbook) QEL_FORWARD(workbook_add_format, workbook)
lxw_error workbook_close(lxw_workbook* workbook) QEL_FORWARD(workbook_close, workbook)

// Formats.
void format_set_bold(lxw_format* format) QEL_FORWARD(format_set_bold, format)
void format_set_num_format(lxw_format* format, const char* num_format) QEL_FORWARD(format_set_num_format, format, num_format)

// Worksheets.
void worksheet_freeze_panes(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col) QEL_FORWARD(worksheet_freeze_panes, worksheet, row, col)
lxw_error worksheet_set_column(lxw_worksheet* worksheet, lxw_col_t first_col, lxw_col_t last_col, double width, lxw_format* format) QEL_FORWARD(worksheet_set_column, worksheet, first_col, last_col, width, format)
lxw_error worksheet_write_string(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, const char* string, lxw_format* format) QEL_FORWARD(worksheet_write_string, worksheet, row, col, string, format)
lxw_error worksheet_write_number(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, double number, lxw_format* format) QEL_FORWARD(worksheet_write_number, worksheet, row, col, number, format)
lxw_error worksheet_write_boolean(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, int value, lxw_format* format) QEL_FORWARD(worksheet_write_boolean, worksheet, row, col, value, format)
// clang-format on

}  // extern "C"
