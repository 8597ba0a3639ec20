#!/usr/bin/python3
"""Dumps a workbook as xlsdump does, but read by python3-xlrd: the independent oracle
of the differential test. Output lines: sheet / cell, as xlsdump writes them."""
import datetime
import os
import sys

import xlrd

KINDS = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "date",
         xlrd.XL_CELL_BOOLEAN: "boolean", xlrd.XL_CELL_ERROR: "error"}


def escape(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")


def date_text(value, datemode):
    # An automation date counts from 1899-12-30; xlrd counts times of day (serials
    # below 1) from 1899-12-31, so those are placed on the automation epoch here.
    if datemode == 0 and 0 <= value < 1:
        d = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=value)
    else:
        d = xlrd.xldate.xldate_as_datetime(value, datemode)
    d = d + datetime.timedelta(microseconds=500000)
    return d.strftime("%Y-%m-%dT%H:%M:%S") if d.year >= 1000 else "%04d%s" % (d.year, d.strftime("-%m-%dT%H:%M:%S"))


def main(path):
    with open(os.devnull, "w") as quiet:
        book = xlrd.open_workbook(path, logfile=quiet)
    out = []
    for si, sh in enumerate(book.sheets()):
        out.append("sheet\t%d\t%s" % (si + 1, escape(sh.name)))
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                cell = sh.cell(r, c)
                kind = KINDS.get(cell.ctype)
                if kind is None:
                    continue
                v = cell.value
                if kind == "text":
                    text = escape(v)
                elif kind == "number":
                    text = repr(float(v))
                    if text.endswith(".0"):
                        text = text[:-2]
                elif kind == "date":
                    try:
                        text = date_text(v, book.datemode)
                    except (ValueError, OverflowError):
                        kind, text = "number", repr(float(v))
                elif kind == "boolean":
                    text = "TRUE" if v else "FALSE"
                else:
                    text = str(2000 + v)
                out.append("cell\t%d\t%d\t%s\t%s" % (r + 1, c + 1, kind, text))
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main(sys.argv[1])
