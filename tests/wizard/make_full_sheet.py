#!/usr/bin/python3
"""Writes the fullest opening-stock sheet an .xls holds (a title row and 65,535 data rows),
with the layout and rows of bench/make_large_sheets.py, for the tests that drive the window.

usage: make_full_sheet.py OUTPUT_FILE [ROWS]"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from make_large_sheets import OPENING_STOCK, opening_stock, write  # noqa: E402

if __name__ == "__main__":
    out = sys.argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    write(out, OPENING_STOCK, opening_stock, int(sys.argv[2]) if len(sys.argv) > 2 else 65535)
