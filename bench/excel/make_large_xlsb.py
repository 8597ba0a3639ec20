#!/usr/bin/python3
"""Writes the opening-stock sheet of make_large_sheets.py as an Excel binary workbook (.xlsb),
with the committed BIFF12 writer (tools/xlsb/xlsb_writer.py): the same cells and formats as
make_large_xlsx.py writes, shared strings, dates under a date format, amounts under #,##0.00.

usage: make_large_xlsb.py OUTPUT.xlsb [ROWS]   (65,535 data rows unless given)"""
import datetime
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "xlsb"))
from make_large_sheets import OPENING_STOCK, opening_stock  # noqa: E402
import xlsb_writer  # noqa: E402


def main():
    out, rows = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 65535
    book = xlsb_writer.Workbook()
    sheet = book.sheet("期初库存")
    for c, title in enumerate(OPENING_STOCK):
        sheet.cell(0, c, title)
    for r in range(1, rows + 1):
        for c, v in enumerate(opening_stock(r)):
            if isinstance(v, datetime.date):
                sheet.cell(r, c, v, style="yyyy-mm-dd")
            elif isinstance(v, float):
                sheet.cell(r, c, v, style="#,##0.00")
            else:
                sheet.cell(r, c, v)
    book.save(out)


if __name__ == "__main__":
    main()
