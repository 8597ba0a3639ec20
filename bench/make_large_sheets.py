#!/usr/bin/python3
"""Writes the largest sheets an .xls holds (a title row and 65,535 data rows) in the
opening-stock, stock-count (standard and pharmaceutical) and price layouts, with python3-xlwt.

usage: make_large_sheets.py OUTPUT_DIR [ROWS]"""
import datetime
import os
import sys

import xlwt

OPENING_STOCK = ["商品编号", "商品名称", "辅助属性编号", "辅助属性名称", "仓库编号", "仓库名称",
                 "收入日期", "批号", "到期日", "结存数量", "结存金额", "结算金额/进销差额"]
STOCK_COUNT = ["商品条码", "商品编号", "商品名称", "规格型号", "辅助属性编号", "辅助属性名称", "仓库编号",
               "仓库名称", "单位编号", "单位名称", "批号", "盘点数量", "调整数量", "帐存数量"]
PRICE = ["商品编号", "商品名称", "辅助属性编号", "辅助属性名称", "币别编号", "币别名称",
         "零售价", "最低价", "最高价", "批发价", "最低价", "最高价", "备注"]

GSP_COUNT = ["商品代码", "商品名称", "规格型号", "辅助属性", "仓库编号", "仓库名称", "基本单位",
             "帐存数量", "盘点数量", "调整数量", "货位", "批号", "有效期至"]

DATE = xlwt.easyxf(num_format_str="yyyy-mm-dd")
BASE = datetime.date(2020, 1, 1)
GSP_BASE = datetime.date(2024, 1, 1)


def opening_stock(r):
    return ["G%06d" % r, "商品%d" % r, "A%02d" % (r % 7), "颜色%d" % (r % 7), "W%02d" % (r % 5),
            "仓库%d" % (r % 5), BASE + datetime.timedelta(days=r % 900), "B%05d" % (r % 3000),
            BASE + datetime.timedelta(days=700 + r % 900), float(r % 500) + 0.5, r * 1.25, (r % 97) * 3.1]


def stock_count(r):
    return ["69%011d" % r, "G%06d" % r, "商品%d" % r, "%dml" % (100 + r % 9), "A%02d" % (r % 7),
            "颜色%d" % (r % 7), "W%02d" % (r % 5), "仓库%d" % (r % 5), "U%d" % (r % 3), "个",
            "B%05d" % (r % 3000), r % 300, (r % 11) - 5, r % 290]


def price(r):
    p = 10 + (r % 1000) / 4
    return ["G%06d" % r, "商品%d" % r, "A%02d" % (r % 7), "颜色%d" % (r % 7), "RMB", "人民币",
            p, p * 0.9, p * 1.2, p * 0.8, p * 0.7, p * 0.95, "备注%d" % (r % 13) if r % 4 else ""]


def stock_count_gsp(r):
    books = r % 290
    return ["YP%06d" % r, "药品%d" % r, "%dmg×%d片" % (5 + r % 20, 12 + r % 3 * 12), "", "YK%02d" % (r % 3),
            "药库%d" % (r % 3), "盒", books, books + (r % 7) - 3, (r % 7) - 3, "A-%02d-%02d" % (r % 30, r % 12),
            "L%d%04dA" % (2024 + r % 2, r % 9000), GSP_BASE + datetime.timedelta(days=365 + r % 700)]


def write(path, titles, row_of, rows):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Sheet1")
    for c, t in enumerate(titles):
        ws.write(0, c, t)
    for r in range(1, rows + 1):
        for c, v in enumerate(row_of(r)):
            if isinstance(v, datetime.date):
                ws.write(r, c, v, DATE)
            elif v != "":
                ws.write(r, c, v)
    wb.save(path)


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 65535
    os.makedirs(out, exist_ok=True)
    for name, titles, row_of in (("opening_stock.xls", OPENING_STOCK, opening_stock),
                                 ("stock_count.xls", STOCK_COUNT, stock_count),
                                 ("stock_count_gsp.xls", GSP_COUNT, stock_count_gsp),
                                 ("price.xls", PRICE, price)):
        path = os.path.join(out, name)
        write(path, titles, row_of, rows)
        print("%s: %d bytes" % (path, os.path.getsize(path)))


if __name__ == "__main__":
    main()
