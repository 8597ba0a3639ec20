#!/usr/bin/python3
"""A small writer of Excel binary workbooks (.xlsb), for fixtures, samples and benchmarks:
the package as the spreadsheet saves it (content types, relationships, a workbook part, a
styles part with number formats and cell formats, shared strings, one part per sheet), each
part a stream of BIFF12 records. Cells: numbers (as RK where they fit, else as doubles),
dates (a number under a date format), texts (shared), booleans, errors and formula results.

As a module: Workbook().sheet(name).cell(row, col, value, style=None) ...; save(path).
As a script:
    xlsb_writer.py FROM.xls OUT.xlsb     every sheet of an .xls (python3-xlrd), its values and
                                          its dates as dates, the rest of its formatting left out
"""
import datetime
import io
import struct
import sys
import zipfile

# Record types.
ROW_HDR, CELL_BLANK, CELL_RK, CELL_ERROR, CELL_BOOL, CELL_REAL, CELL_ST, CELL_ISST = 0, 1, 2, 3, 4, 5, 6, 7
FMLA_STRING, FMLA_NUM, FMLA_BOOL, FMLA_ERROR, CELL_RSTRING = 8, 9, 10, 11, 62
SST_ITEM, FMT, FONT, FILL, BORDER, XF = 19, 44, 43, 45, 46, 47
BEGIN_SHEET, END_SHEET, BEGIN_BOOK, END_BOOK = 129, 130, 131, 132
BEGIN_BUNDLE_SHS, END_BUNDLE_SHS, BEGIN_SHEET_DATA, END_SHEET_DATA, WS_DIM = 143, 144, 145, 146, 148
WB_PROP, BUNDLE_SH, BEGIN_SST, END_SST = 153, 156, 159, 160
BEGIN_STYLE_SHEET, END_STYLE_SHEET = 278, 279
BEGIN_FMTS, END_FMTS, BEGIN_CELL_XFS, END_CELL_XFS = 615, 616, 617, 618
BEGIN_FONTS, END_FONTS, BEGIN_FILLS, END_FILLS, BEGIN_BORDERS, END_BORDERS = 611, 612, 603, 604, 613, 614
BEGIN_CELL_STYLE_XFS, END_CELL_STYLE_XFS = 626, 627

ERRORS = {"#NULL!": 0x00, "#DIV/0!": 0x07, "#VALUE!": 0x0F, "#REF!": 0x17, "#NAME?": 0x1D, "#NUM!": 0x24,
          "#N/A": 0x2A}
EPOCH = datetime.datetime(1899, 12, 30)

CT_MAIN = "application/vnd.ms-excel.sheet.binary.macroEnabled.main"
CT_SHEET = "application/vnd.ms-excel.worksheet"
CT_STYLES = "application/vnd.ms-excel.styles"
CT_SST = "application/vnd.ms-excel.sharedStrings"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def header(rtype, size):
    """A record header: the type in one or two bytes, the size in one to four, seven bits a byte."""
    out = bytearray()
    out.append((rtype & 0x7F) | (0x80 if rtype >= 0x80 else 0))
    if rtype >= 0x80:
        out.append(rtype >> 7)
    while True:
        b = size & 0x7F
        size >>= 7
        out.append(b | (0x80 if size else 0))
        if not size:
            return bytes(out)


def record(rtype, body=b""):
    return header(rtype, len(body)) + body


def wide(s):
    """XLWideString: a count of UTF-16 units, the units."""
    units = s.encode("utf-16-le")
    return struct.pack("<I", len(units) // 2) + units


def rk(value):
    """The RK form of a number when it has one (an integer of 30 bits, or a double whose
    low 34 bits are zero), else None."""
    if isinstance(value, int) or (isinstance(value, float) and value.is_integer()):
        i = int(value)
        if -(1 << 29) <= i < (1 << 29):
            return ((i << 2) | 2) & 0xFFFFFFFF
    bits = struct.unpack("<Q", struct.pack("<d", float(value)))[0]
    if bits & 0xFFFFFFFF == 0 and bits & 0x300000000 == 0:
        return (bits >> 32) & 0xFFFFFFFC
    return None


class Formula:
    """A formula's last result: the cell holds the value and a (here empty) expression."""
    def __init__(self, value):
        self.value = value


class Error:
    def __init__(self, text):
        self.text = text


class Sheet:
    def __init__(self, book, name):
        self.book, self.name, self.rows = book, name, {}

    def cell(self, row, col, value, style=None):
        """0-based row and column; style: a number format code (a date for date values)."""
        self.rows.setdefault(row, {})[col] = (value, style)
        return self


class Workbook:
    def __init__(self, date1904=False):
        self.sheets, self.date1904 = [], date1904
        self.formats = {}          # custom format code -> id (from 164)
        self.xfs = [0]             # cell formats by number format id; 0 General
        self.strings, self.index = [], {}
        self.extra = []            # (name, kind, part bytes or None): charts and such, listed only

    def sheet(self, name):
        s = Sheet(self, name)
        self.sheets.append(s)
        return s

    def chart_sheet(self, name):
        self.extra.append(name)

    def xf_for(self, code):
        if code is None:
            return 0
        builtin = {"m/d/yyyy": 14, "yyyy-mm-dd hh:mm": None, "0.00": 2, "#,##0.00": 4, "h:mm": 20}
        fid = builtin.get(code)
        if fid is None:
            fid = self.formats.setdefault(code, 164 + len(self.formats))
        if fid not in self.xfs:
            self.xfs.append(fid)
        return self.xfs.index(fid)

    def sst(self, s):
        if s not in self.index:
            self.index[s] = len(self.strings)
            self.strings.append(s)
        return self.index[s]

    # --- parts
    def _cell(self, out, col, value, style):
        xf = self.xf_for(style if style is not None else ("yyyy-mm-dd" if isinstance(value, datetime.date) else None))
        cell = struct.pack("<II", col, xf)
        if isinstance(value, Formula):
            v = value.value
            tail = struct.pack("<H", 0) + struct.pack("<I", 0) + struct.pack("<I", 0)  # flags, no expression, no extra
            if isinstance(v, bool):
                out += record(FMLA_BOOL, cell + bytes([1 if v else 0]) + tail)
            elif isinstance(v, Error):
                out += record(FMLA_ERROR, cell + bytes([ERRORS[v.text]]) + tail)
            elif isinstance(v, str):
                out += record(FMLA_STRING, cell + wide(v) + tail)
            else:
                out += record(FMLA_NUM, cell + struct.pack("<d", float(v)) + tail)
        elif value is None:
            out += record(CELL_BLANK, cell)
        elif isinstance(value, bool):
            out += record(CELL_BOOL, cell + bytes([1 if value else 0]))
        elif isinstance(value, Error):
            out += record(CELL_ERROR, cell + bytes([ERRORS[value.text]]))
        elif isinstance(value, str):
            out += record(CELL_ISST, cell + struct.pack("<I", self.sst(value)))
        else:
            if isinstance(value, datetime.datetime):
                value = (value - EPOCH).total_seconds() / 86400
            elif isinstance(value, datetime.date):
                value = (datetime.datetime(value.year, value.month, value.day) - EPOCH).days
            r = rk(value)
            if r is not None:
                out += record(CELL_RK, cell + struct.pack("<I", r))
            else:
                out += record(CELL_REAL, cell + struct.pack("<d", float(value)))

    def _sheet_part(self, s):
        out = bytearray(record(BEGIN_SHEET))
        rows = sorted(s.rows)
        last_row = rows[-1] if rows else 0
        last_col = max((max(r) for r in s.rows.values()), default=0)
        out += record(WS_DIM, struct.pack("<IIII", rows[0] if rows else 0, last_row, 0, last_col))
        out += record(BEGIN_SHEET_DATA)
        for r in rows:
            cols = s.rows[r]
            # row, cell format, height (twips), flags, span count 0
            out += record(ROW_HDR, struct.pack("<IIHHBI", r, 0, 300, 0, 0, 0))
            for c in sorted(cols):
                value, style = cols[c]
                self._cell(out, c, value, style)
        out += record(END_SHEET_DATA) + record(END_SHEET)
        return bytes(out)

    def _styles_part(self):
        out = bytearray(record(BEGIN_STYLE_SHEET))
        out += record(BEGIN_FMTS, struct.pack("<I", len(self.formats)))
        for code, fid in self.formats.items():
            out += record(FMT, struct.pack("<H", fid) + wide(code))
        out += record(END_FMTS)
        # One font (11 pt, Calibri), two fills (none, grey 125), one border (none).
        color = struct.pack("<BBBBBBBB", 0x07, 1, 0, 0, 0, 0, 0, 0xFF)
        font = struct.pack("<HHHHBBBB", 220, 0, 400, 0, 0, 2, 0, 0) + color + bytes([2]) + wide("Calibri")
        out += record(BEGIN_FONTS, struct.pack("<I", 1)) + record(FONT, font) + record(END_FONTS)
        fill = lambda fls: (struct.pack("<I", fls) + color + color + struct.pack("<I", 0) + struct.pack("<d", 0) * 5
                            + struct.pack("<I", 0))
        out += record(BEGIN_FILLS, struct.pack("<I", 2)) + record(FILL, fill(0)) + record(FILL, fill(17))
        out += record(END_FILLS)
        blxf = bytes([0, 0]) + color
        out += record(BEGIN_BORDERS, struct.pack("<I", 1)) + record(BORDER, bytes([0]) + blxf * 5)
        out += record(END_BORDERS)
        xf = lambda parent, fid: struct.pack("<HHHHHBBHH", parent, fid, 0, 0, 0, 0, 0, 0x1010, 0)
        out += record(BEGIN_CELL_STYLE_XFS, struct.pack("<I", 1)) + record(XF, xf(0xFFFF, 0))
        out += record(END_CELL_STYLE_XFS)
        out += record(BEGIN_CELL_XFS, struct.pack("<I", len(self.xfs)))
        for fid in self.xfs:
            out += record(XF, xf(0, fid))
        out += record(END_CELL_XFS) + record(END_STYLE_SHEET)
        return bytes(out)

    def _sst_part(self):
        out = bytearray(record(BEGIN_SST, struct.pack("<II", len(self.strings), len(self.strings))))
        for s in self.strings:
            out += record(SST_ITEM, b"\x00" + wide(s))
        out += record(END_SST)
        return bytes(out)

    def _workbook_part(self):
        out = bytearray(record(BEGIN_BOOK))
        out += record(WB_PROP, struct.pack("<II", 1 if self.date1904 else 0, 0) + wide(""))
        out += record(BEGIN_BUNDLE_SHS)
        for i, s in enumerate(self.sheets):
            out += record(BUNDLE_SH, struct.pack("<II", 0, i + 1) + wide("rId%d" % (i + 1)) + wide(s.name))
        out += record(END_BUNDLE_SHS) + record(END_BOOK)
        return bytes(out)

    def save(self, path):
        sheet_parts = [self._sheet_part(s) for s in self.sheets]  # before the strings, which they add to
        overrides = [("/xl/workbook.bin", CT_MAIN), ("/xl/styles.bin", CT_STYLES),
                     ("/xl/sharedStrings.bin", CT_SST)]
        overrides += [("/xl/worksheets/sheet%d.bin" % (i + 1), CT_SHEET) for i in range(len(self.sheets))]
        types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                 '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                 '<Default Extension="xml" ContentType="application/xml"/>'
                 + "".join('<Override PartName="%s" ContentType="%s"/>' % o for o in overrides) + "</Types>")
        rels = lambda items: ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="%s">' % PKG
                              + "".join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % i for i in items)
                              + "</Relationships>")
        wb_rels = [("rId%d" % (i + 1), REL, "worksheet", "worksheets/sheet%d.bin" % (i + 1))
                   for i in range(len(self.sheets))]
        wb_rels += [("rIdS", REL, "styles", "styles.bin"), ("rIdT", REL, "sharedStrings", "sharedStrings.bin")]
        parts = [("[Content_Types].xml", types.encode()),
                 ("_rels/.rels", rels([("rId1", REL, "officeDocument", "xl/workbook.bin")]).encode()),
                 ("xl/workbook.bin", self._workbook_part()),
                 ("xl/_rels/workbook.bin.rels", rels(wb_rels).encode()),
                 ("xl/styles.bin", self._styles_part()),
                 ("xl/sharedStrings.bin", self._sst_part())]
        parts += [("xl/worksheets/sheet%d.bin" % (i + 1), p) for i, p in enumerate(sheet_parts)]
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
            for name, data in parts:
                info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))  # the same bytes on every run
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data)


def from_xls(source, target):
    import xlrd
    book = xlrd.open_workbook(source, formatting_info=True)
    out = Workbook(date1904=book.datemode == 1)
    for sh in book.sheets():
        s = out.sheet(sh.name)
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if cell.ctype == xlrd.XL_CELL_TEXT:
                    s.cell(r, c, cell.value)
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    s.cell(r, c, cell.value)
                elif cell.ctype == xlrd.XL_CELL_DATE:
                    code = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
                    s.cell(r, c, cell.value, style=code)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    s.cell(r, c, bool(cell.value))
                elif cell.ctype == xlrd.XL_CELL_ERROR:
                    s.cell(r, c, Error(xlrd.error_text_from_code[cell.value]))
    out.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    from_xls(sys.argv[1], sys.argv[2])
