#!/usr/bin/python3
"""Writes the sample workbooks: one valid workbook per import type (the stock count in
both layouts) and one opening-stock workbook whose rows have problems.

Each valid workbook is also written as .xlsx (python3-openpyxl), and the standard stock
count as comma-separated text in GBK, as Chinese Windows saves it.

Run with Debian's python3, python3-xlwt and python3-openpyxl:
    /usr/bin/python3 samples/make_samples.py
The files are committed beside this script.
"""
import datetime
import os

import openpyxl
import xlwt
from openpyxl.styles import Font, PatternFill

HERE = os.path.dirname(os.path.abspath(__file__))
HEAD = xlwt.easyxf("font: bold on; pattern: pattern solid, fore_colour gray25")
DATE = xlwt.easyxf(num_format_str="yyyy-mm-dd")
MONEY = xlwt.easyxf(num_format_str="#,##0.00")
d = datetime.date


def ean13(body12):
    """A barcode with its check digit."""
    total = sum(int(ch) * (3 if i % 2 else 1) for i, ch in enumerate(body12))
    return body12 + str((10 - total % 10) % 10)


def write_xlsx(name, sheet, header, rows, widths=None):
    book = openpyxl.Workbook()
    ws = book.active
    ws.title = sheet
    bold, grey = Font(bold=True), PatternFill("solid", fgColor="C0C0C0")
    for c, title in enumerate(header, start=1):
        cell = ws.cell(row=1, column=c, value=title)
        cell.font, cell.fill = bold, grey
        ws.column_dimensions[openpyxl.utils.get_column_letter(c)].width = widths[c - 1] if widths else 12
    for r, row in enumerate(rows, start=2):
        for c, value in enumerate(row, start=1):
            if value is None:
                continue
            cell = ws.cell(row=r, column=c, value=value)
            if isinstance(value, datetime.date):
                cell.number_format = "yyyy-mm-dd"
            elif isinstance(value, float):
                cell.number_format = "#,##0.00"
    # Fixed document times, so that an unchanged sheet writes the same document properties.
    book.properties.created = book.properties.modified = datetime.datetime(2024, 1, 1)
    book.save(os.path.join(HERE, name))


def write_csv(name, header, rows, encoding, separator=",", mark=b""):
    def field(v):
        if v is None:
            return ""
        if isinstance(v, datetime.date):
            return f"{v.year}-{v.month}-{v.day}"
        text = str(v)
        return '"' + text.replace('"', '""') + '"' if any(ch in text for ch in separator + '"\r\n') else text
    lines = [separator.join(field(v) for v in row) for row in [header] + rows]
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(mark + ("\r\n".join(lines) + "\r\n").encode(encoding))


def write(name, sheet, header, rows, widths=None, xlsx=True):
    if xlsx:
        write_xlsx(name[:-4] + ".xlsx", sheet, header, rows, widths)
    book = xlwt.Workbook(encoding="utf-8")
    ws = book.add_sheet(sheet)
    for c, title in enumerate(header):
        ws.write(0, c, title, HEAD)
        ws.col(c).width = (widths[c] if widths else 12) * 256
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, datetime.date):
                ws.write(r, c, value, DATE)
            elif isinstance(value, float):
                ws.write(r, c, value, MONEY)
            else:
                ws.write(r, c, value)
    book.save(os.path.join(HERE, name))


# --- base prices: two price types (retail, wholesale) in two currencies ----------------
BASE_HEADER = ["商品编号", "商品名称", "辅助属性编号", "辅助属性名称", "币别编号", "币别名称",
               "零售价", "零售最低价", "零售最高价", "批发价", "批发最低价", "批发最高价", "备注"]
GOODS = [
    ("BG0101", "A4复印纸 70g 500张/包", None, None, 24.5, 22.0, 27.0, 21.0, 19.5, 23.0),
    ("BG0102", "A4复印纸 80g 500张/包", None, None, 29.0, 26.5, 32.0, 25.0, 23.5, 27.5),
    ("WJ0201", "晨光中性笔 0.5mm", "C01", "黑色", 2.5, 2.0, 3.0, 1.8, 1.6, 2.1),
    ("WJ0201", "晨光中性笔 0.5mm", "C02", "红色", 2.5, 2.0, 3.0, 1.8, 1.6, 2.1),
    ("WJ0305", "得力订书机 12号", None, None, 18.0, 15.0, 20.0, 13.5, 12.0, 15.0),
    ("WJ0410", "长尾夹 32mm 12只/盒", None, None, 6.8, 6.0, 7.5, 5.2, 4.8, 5.8),
    ("DN1001", "无线鼠标 M170", None, None, 59.0, 52.0, 69.0, 45.0, 42.0, 49.0),
]
rows = []
for code, name, aux_no, aux_name, *prices in GOODS:
    rows.append([code, name, aux_no, aux_name, "RMB", "人民币", *prices, None])
rows.append(["DN1001", "无线鼠标 M170", None, None, "USD", "美元", 8.5, 7.5, 9.9, 6.5, 6.0, 7.2, "出口报价"])
rows[0][-1] = "2024年春季调价"
write("baseprice.xls", "基本价格", BASE_HEADER, rows, [10, 24, 12, 12, 10, 10, 9, 11, 11, 9, 11, 11, 16])

# --- opening stock --------------------------------------------------------------------
INITIAL_HEADER = ["商品编号", "商品名称", "辅助属性编号", "辅助属性名称", "仓库编号", "仓库名称",
                  "收入日期", "批号", "到期日", "结存数量", "结存金额", "结算金额/进销差额"]
INITIAL_ROWS = [
    ["BG0101", "A4复印纸 70g 500张/包", None, None, "CK01", "总仓", d(2024, 1, 8), "P240108", None, 320, 6720.0, 7840.0],
    ["BG0102", "A4复印纸 80g 500张/包", None, None, "CK01", "总仓", d(2024, 1, 8), "P240108", None, 150, 3750.0, 4350.0],
    ["WJ0201", "晨光中性笔 0.5mm", "C01", "黑色", "CK01", "总仓", d(2023, 12, 20), "M231220", None, 1200, 2160.0, 3000.0],
    ["WJ0201", "晨光中性笔 0.5mm", "C02", "红色", "CK02", "华东分仓", d(2023, 12, 20), "M231220", None, 480, 864.0, 1200.0],
    ["WJ0305", "得力订书机 12号", None, None, "CK02", "华东分仓", d(2023, 11, 3), None, None, 60, 810.0, 1080.0],
    ["SP2001", "康师傅矿泉水 550ml", None, None, "CK01", "总仓", d(2024, 1, 2), "S240102", d(2025, 7, 1), 96, 96.0, 144.0],
]
write("opening_stock.xls", "期初库存", INITIAL_HEADER, INITIAL_ROWS,
      [10, 24, 12, 12, 10, 10, 12, 10, 12, 10, 12, 18])

# The same sheet with problems the reading reports row by row: an expiry date as words,
# a receipt date as words, a quantity with a unit, an amount as words, a date of spaces.
problems = [list(r) for r in INITIAL_ROWS]
problems[1][8] = "明年六月"          # row 3, column 9: not a date
problems[2][6] = "去年年底"          # row 4, column 7: not a date
problems[3][9] = "480支"             # row 5, column 10: not a number
problems[4][10] = "待核"             # row 6, column 11: not a number
problems[5][8] = "   "               # row 7, column 9: spaces are no date
problems.append(["WJ0410", "长尾夹 32mm 12只/盒", None, None, "CK01", "总仓", "2023-12-5", "C231205", None,
                 "1,200", "4,800.00", 6000.0])  # row 8: text that reads as a date and as numbers: kept
write("opening_stock_row_problems.xls", "期初库存", INITIAL_HEADER, problems,
      [10, 24, 12, 12, 10, 10, 12, 10, 12, 10, 12, 18], xlsx=False)

# --- stock count, standard layout -----------------------------------------------------
STANDARD_HEADER = ["商品条码", "商品编号", "商品名称", "规格型号", "辅助属性编号", "辅助属性名称",
                   "仓库编号", "仓库名称", "单位编号", "单位名称", "批号", "盘点数量", "调整数量", "帐存数量"]
STANDARD_ROWS = [
    [ean13("690123450101"), "BG0101", "A4复印纸", "70g 500张/包", None, None, "CK01", "总仓", "BAO", "包", "P240108", 318, -2, 320],
    [ean13("690123450102"), "BG0102", "A4复印纸", "80g 500张/包", None, None, "CK01", "总仓", "BAO", "包", "P240108", 150, 0, 150],
    [ean13("690123450201"), "WJ0201", "晨光中性笔", "0.5mm", "C01", "黑色", "CK01", "总仓", "ZHI", "支", "M231220", 1188, -12, 1200],
    [ean13("690123450305"), "WJ0305", "得力订书机", "12号", None, None, "CK02", "华东分仓", "GE", "个", None, 61, 1, 60],
    [ean13("690123452001"), "SP2001", "康师傅矿泉水", "550ml", None, None, "CK01", "总仓", "PING", "瓶", "S240102", 96, 0, 96],
]
write("stock_count_standard.xls", "盘点表", STANDARD_HEADER, STANDARD_ROWS,
      [15, 10, 14, 14, 12, 12, 10, 10, 10, 10, 10, 10, 10, 10])
write_csv("stock_count_standard_gbk.csv", STANDARD_HEADER, STANDARD_ROWS, "gbk")
# As Excel saves "Unicode text": UTF-16LE with its byte-order mark, tab-separated.
write_csv("stock_count_standard_unicode.txt", STANDARD_HEADER, STANDARD_ROWS, "utf-16-le", "\t", b"\xff\xfe")

# --- stock count, pharmaceutical layout -----------------------------------------------
GSP_HEADER = ["商品代码", "商品名称", "规格型号", "辅助属性", "仓库编号", "仓库名称", "基本单位",
              "帐存数量", "盘点数量", "调整数量", "货位", "批号", "有效期至"]
write("stock_count_gsp.xls", "药品盘点", GSP_HEADER, [
    ["YP0001", "阿莫西林胶囊", "0.25g×24粒", None, "YK01", "药品库", "盒", 240, 238, -2, "A-01-03", "L20240312", d(2026, 3, 11)],
    ["YP0002", "布洛芬缓释胶囊", "0.3g×20粒", None, "YK01", "药品库", "盒", 120, 120, 0, "A-01-05", "L20231108", d(2025, 11, 7)],
    ["YP0003", "复方甘草片", "100片/瓶", None, "YK01", "药品库", "瓶", 60, 62, 2, "B-02-01", "L2004A", d(2025, 9, 30)],
    ["YP0004", "板蓝根颗粒", "10g×20袋", None, "YK02", "门店药房", "包", 85, 80, -5, "C-03-02", "B240115", d(2026, 1, 14)],
    ["YP0005", "维生素C片", "0.1g×100片", None, "YK02", "门店药房", "瓶", 40, 40, 0, "C-03-04", "240201", d(2026, 1, 31)],
], [10, 16, 14, 10, 10, 10, 10, 10, 10, 10, 10, 12, 12])
