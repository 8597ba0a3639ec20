#!/usr/bin/python3
"""Writes the small .xlsb files the binary workbook tests read, with tools/xlsb/xlsb_writer.py;
the output is committed. Some records are written by hand, so that each pitfall is in the
file exactly as the test needs it: RK numbers of every kind, rich and inline text, formula
results, a count that claims more than the part holds, and records that run past their
record or their part."""
import os
import struct
import sys
from pathlib import Path

here = Path(__file__).parent
sys.path.insert(0, str(here.parents[2] / "tools" / "xlsb"))
import xlsb_writer as xw  # noqa: E402
from xlsb_writer import Error, Formula, record, wide  # noqa: E402


class Raw:
    """A cell written as the record given (type, body after the Cell structure)."""
    def __init__(self, rtype, tail, xf=0):
        self.rtype, self.tail, self.xf = rtype, tail, xf


class FixtureBook(xw.Workbook):
    def __init__(self, sst_counts=None, **kw):
        super().__init__(**kw)
        self.sst_counts = sst_counts
        self.tail_records = {}  # sheet index -> bytes put just before the end of its sheet data

    def _cell(self, out, col, value, style):
        if isinstance(value, Raw):
            out += record(value.rtype, struct.pack("<II", col, value.xf) + value.tail)
        else:
            super()._cell(out, col, value, style)

    def _sst_part(self):
        part = super()._sst_part()
        if self.sst_counts is None:
            return part
        begin = record(xw.BEGIN_SST, struct.pack("<II", len(self.strings), len(self.strings)))
        return record(xw.BEGIN_SST, struct.pack("<II", *self.sst_counts)) + part[len(begin):]

    def _sheet_part(self, s):
        part = super()._sheet_part(s)
        extra = self.tail_records.get(self.sheets.index(s))
        if not extra:
            return part
        end = record(xw.END_SHEET_DATA) + record(xw.END_SHEET)
        return part[:-len(end)] + extra  # the hostile record is the part's last


def values():
    # Shared strings claim four thousand million of them: a count is never an allocation.
    b = FixtureBook(sst_counts=(0xFFFFFFFF, 0xFFFFFFFF))
    s = b.sheet("库存")
    s.cell(0, 0, "商品编号")
    s.cell(0, 1, Raw(xw.CELL_ST, wide("内联")))
    # Rich text: flags (runs), the text, a run count and one run, which the value leaves out.
    s.cell(0, 2, Raw(xw.CELL_RSTRING, b"\x01" + wide("粗体 字") + struct.pack("<I", 1) + struct.pack("<HH", 0, 1)))
    s.cell(0, 3, Formula("公式文本"))
    s.cell(0, 4, "")
    s.cell(0, 5, "第一行\r\n第二行")
    s.cell(1, 0, 7)                                          # RK, an integer
    s.cell(1, 1, Raw(xw.CELL_RK, struct.pack("<I", (1234 << 2) | 3)))  # RK, an integer / 100
    s.cell(1, 2, Raw(xw.CELL_RK, struct.pack("<I", 0x3FF00000 | 1)))   # RK, the double 1.0 / 100
    s.cell(1, 3, 12.5)                                        # RK of a double's high bits
    s.cell(1, 4, 1.2345678901234568e+17)                      # a double
    s.cell(1, 5, True)
    s.cell(1, 6, Error("#DIV/0!"))
    s.cell(1, 7, Formula(3.0))
    s.cell(1, 8, Formula(False))
    s.cell(1, 9, Formula(Error("#N/A")))
    s.cell(1, 10, None, style="0.00")                         # a formatted blank: empty
    s.cell(1, 11, -0.0015)
    s.cell(2, 0, 38533, style="m/d/yyyy")                     # built-in 14
    s.cell(2, 1, 38533, style='yyyy"年"m"月"d"日"')            # custom, quoted Chinese
    s.cell(2, 2, 38533.75, style="yyyy-mm-dd hh:mm")
    s.cell(2, 3, 38533, style="0.00")                         # not a date
    s.cell(2, 4, 1.5, style="[h]:mm")                         # elapsed hours
    s.cell(2, 5, 59, style="m/d/yyyy")                        # before the leap day that never was
    s.cell(2, 6, 38533, style='0.00" d"')                     # a quoted d is no date code
    s.cell(2, 7, Formula(38533.25), style="m/d/yyyy")         # a formula's date
    s.cell(69999, 0, 70000)                                   # beyond an .xls grid
    s.cell(69999, 256, 257)
    s.cell(1048575, 16384, 1)                                 # beyond any grid: dropped
    b.sheet("Second").cell(0, 0, "第二张")
    b.save(here / "values.xlsb")
    add_chart_sheet(here / "values.xlsb")


def add_chart_sheet(path):
    """Puts a chart sheet between the worksheets, as the spreadsheet lists one: in the
    workbook's sheet list, by a relationship of its own kind."""
    import zipfile
    with zipfile.ZipFile(path) as z:
        parts = [(i, z.read(i.filename)) for i in z.infolist()]
    out = []
    for info, data in parts:
        if info.filename == "xl/workbook.bin":
            second = record(xw.BUNDLE_SH, struct.pack("<II", 0, 2) + wide("rId2") + wide("Second"))
            chart = record(xw.BUNDLE_SH, struct.pack("<II", 0, 3) + wide("rIdC") + wide("图表"))
            data = data.replace(second, chart + second)
        elif info.filename == "xl/_rels/workbook.bin.rels":
            data = data.replace(b"</Relationships>",
                                b'<Relationship Id="rIdC" Type="http://schemas.openxmlformats.org/officeDocument/'
                                b'2006/relationships/chartsheet" Target="chartsheets/sheet1.bin"/></Relationships>')
        out.append((info, data))
    out.append((zipfile.ZipInfo("xl/chartsheets/sheet1.bin", date_time=(2024, 1, 1, 0, 0, 0)),
                record(xw.BEGIN_SHEET) + record(xw.END_SHEET)))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in out:
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)


def date1904():
    b = xw.Workbook(date1904=True)
    b.sheet("Sheet1").cell(0, 0, 0, style="m/d/yyyy").cell(0, 1, 36707.5, style="yyyy-mm-dd hh:mm").cell(0, 2, 37071)
    b.save(here / "date1904.xlsb")


def hostile(name, tail):
    """A workbook whose one sheet ends in `tail` (raw record bytes)."""
    b = FixtureBook()
    b.sheet("Sheet1").cell(0, 0, "甲")
    b.tail_records[0] = tail
    b.save(here / name)


def long_records():
    """Records longer than what is read from the part at a time: one passed over (600 KB) and
    one read (a text cell with 400 KB after its fields), between two cells."""
    b = FixtureBook()
    s = b.sheet("Sheet1")
    s.cell(0, 0, "前")
    s.cell(0, 1, Raw(0x0400, bytes(600 << 10)))  # not a cell record: passed over whole
    s.cell(0, 2, Raw(xw.CELL_ST, wide("长") + bytes(400 << 10)))
    s.cell(1, 0, "后")
    b.save(here / "long_records.xlsb")


def main():
    values()
    date1904()
    long_records()
    # A cell record claiming 100 bytes at the part's end, where there are 12.
    hostile("record_past_part.xlsb", xw.header(xw.CELL_REAL, 100) + struct.pack("<IId", 1, 0, 1.5)[:12])
    # A record that is not read, claiming 256 MB: passed over, it still runs past the part.
    hostile("skipped_record_past_part.xlsb", xw.header(0x0400, 0x0FFFFFFF) + bytes(16))
    # A text cell whose count claims two thousand million characters in a 20-byte record.
    hostile("string_past_record.xlsb", record(xw.CELL_ST, struct.pack("<III", 1, 0, 0x7FFFFFFF) + "甲乙丙丁".encode("utf-16-le")))
    # A number cell too short for its eight bytes.
    hostile("short_cell.xlsb", record(xw.CELL_REAL, struct.pack("<II", 1, 0) + bytes(4)))
    # A record size in five bytes (the format allows four).
    hostile("size_of_five_bytes.xlsb", bytes([xw.CELL_REAL, 0x80, 0x80, 0x80, 0x80, 0x01]) + bytes(16))


if __name__ == "__main__":
    main()
