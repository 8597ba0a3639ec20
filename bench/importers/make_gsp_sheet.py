#!/usr/bin/python3
"""Writes the largest stock-count sheet of the pharmaceutical edition (a title row and
65,535 data rows) beside the sheets of bench/make_large_sheets.py.

usage: make_gsp_sheet.py OUTPUT_DIR [ROWS]"""
import datetime
import os
import sys

import xlwt

GSP_COUNT = ["商品代码", "商品名称", "规格型号", "辅助属性", "仓库编号", "仓库名称", "基本单位",
             "帐存数量", "盘点数量", "调整数量", "货位", "批号", "有效期至"]
DATE = xlwt.easyxf(num_format_str="yyyy-mm-dd")
BASE = datetime.date(2024, 1, 1)


def row(r):
    books = r % 290
    return ["YP%06d" % r, "药品%d" % r, "%dmg×%d片" % (5 + r % 20, 12 + r % 3 * 12), "", "YK%02d" % (r % 3),
            "药库%d" % (r % 3), "盒", books, books + (r % 7) - 3, (r % 7) - 3, "A-%02d-%02d" % (r % 30, r % 12),
            "L%d%04dA" % (2024 + r % 2, r % 9000), BASE + datetime.timedelta(days=365 + r % 700)]


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 65535
    os.makedirs(out, exist_ok=True)
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Sheet1")
    for c, t in enumerate(GSP_COUNT):
        ws.write(0, c, t)
    for r in range(1, rows + 1):
        for c, v in enumerate(row(r)):
            if isinstance(v, datetime.date):
                ws.write(r, c, v, DATE)
            elif v != "":
                ws.write(r, c, v)
    path = os.path.join(out, "stock_count_gsp.xls")
    wb.save(path)
    print("%s: %d bytes" % (path, os.path.getsize(path)))


if __name__ == "__main__":
    main()
