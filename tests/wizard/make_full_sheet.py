#!/usr/bin/python3
"""Writes the fullest opening-stock sheet an .xls holds (a title row and 65,535 data rows),
or ROWS rows of it, or of the price layout, with the layouts and rows of
bench/make_large_sheets.py, for the tests that drive the window.

usage: make_full_sheet.py OUTPUT_FILE [ROWS] [opening|price]"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from make_large_sheets import OPENING_STOCK, PRICE, opening_stock, price, write  # noqa: E402

if __name__ == "__main__":
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 65535
    titles, row_of = (PRICE, price) if len(sys.argv) > 3 and sys.argv[3] == "price" else (OPENING_STOCK, opening_stock)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    write(out, titles, row_of, rows)
