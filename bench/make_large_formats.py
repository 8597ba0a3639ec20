#!/usr/bin/python3
"""Writes the opening-stock sheet of make_large_sheets.py as .csv (UTF-8, as the
spreadsheet saves one) or as .ods (content.xml as the format's main writer saves it:
every cell with its value type twice and its text paragraph). Streams the rows, so that a
million take little memory.

usage: make_large_formats.py OUTPUT.csv|OUTPUT.ods [ROWS]   (65,535 data rows unless given)"""
import csv
import datetime
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_large_sheets import OPENING_STOCK, opening_stock  # noqa: E402

MIME = "application/vnd.oasis.opendocument.spreadsheet"
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"')


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def shown(v):
    if isinstance(v, datetime.date):
        return v.isoformat()
    return repr(v) if isinstance(v, float) else str(v)


def ods_cell(v):
    if isinstance(v, str):
        return '<table:table-cell office:value-type="string" calcext:value-type="string"><text:p>%s</text:p>' \
               '</table:table-cell>' % esc(v)
    if isinstance(v, datetime.date):
        return ('<table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="%s" '
                'calcext:value-type="date"><text:p>%s</text:p></table:table-cell>' % (v.isoformat(), v.isoformat()))
    return ('<table:table-cell office:value-type="float" office:value="%r" calcext:value-type="float">'
            '<text:p>%r</text:p></table:table-cell>' % (v, v))


def write_csv(out, rows):
    with open(out, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(OPENING_STOCK)
        for r in range(1, rows + 1):
            w.writerow([shown(v) for v in opening_stock(r)])


def write_ods(out, rows):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), MIME)  # stored, first, as the format wants
        z.writestr("META-INF/manifest.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:'
                   'opendocument:xmlns:manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path'
                   '="/" manifest:media-type="%s"/><manifest:file-entry manifest:full-path="content.xml" '
                   'manifest:media-type="text/xml"/></manifest:manifest>' % MIME)
        with z.open("content.xml", "w", force_zip64=True) as f:
            f.write(('<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content %s office:version="1.2">'
                     '<office:body><office:spreadsheet><table:table table:name="期初库存">'
                     '<table:table-column table:number-columns-repeated="12"/>' % NS).encode())
            buf = []
            for r in range(rows + 1):
                values = OPENING_STOCK if r == 0 else opening_stock(r)
                buf.append('<table:table-row table:style-name="ro1">' + "".join(ods_cell(v) for v in values) +
                           '</table:table-row>')
                if len(buf) == 4096:
                    f.write("".join(buf).encode())
                    buf = []
            f.write(("".join(buf) + '</table:table></office:spreadsheet></office:body>'
                     '</office:document-content>').encode())


def main():
    out, rows = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 65535
    (write_ods if out.endswith(".ods") else write_csv)(out, rows)


if __name__ == "__main__":
    main()
