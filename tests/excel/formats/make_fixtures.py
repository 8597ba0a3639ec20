#!/usr/bin/python3
"""Writes the small .xlsx, .xlsm, .ods and .csv files the format tests read; the output is
committed. The packages are written part by part (zipfile), so that each pitfall is in
the file exactly as a writer in the wild puts it there."""
import zipfile
from pathlib import Path

here = Path(__file__).parent

CT = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
</Types>'''

T = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
S = 'http://purl.oclc.org/ooxml/officeDocument/relationships'
MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
SMAIN = 'http://purl.oclc.org/ooxml/spreadsheetml/main'


def rels(items, ns=T):
    body = ''.join(f'<Relationship Id="{i}" Type="{ns}/{t}" Target="{target}"/>' for i, t, target in items)
    return ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns='
            '"http://schemas.openxmlformats.org/package/2006/relationships">' + body + '</Relationships>')


def entry(name, compress=zipfile.ZIP_DEFLATED):
    """A fixed time stamp, so that the files come out the same on every run."""
    i = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
    i.compress_type = compress
    return i


def package(path, parts):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            z.writestr(entry(name), data)


def xlsx(path, workbook, sheets, shared=None, styles=None, extra=(), ns=T, main=MAIN):
    wrels = [(f'rId{i + 1}', kind, target) for i, (kind, target, _) in enumerate(sheets)]
    if shared is not None:
        wrels.append(('rIdS', 'sharedStrings', 'sharedStrings.xml'))
    if styles is not None:
        wrels.append(('rIdT', 'styles', '/xl/styles.xml'))  # an absolute target
    parts = [('[Content_Types].xml', CT), ('_rels/.rels', rels([('rId1', 'officeDocument', 'xl/workbook.xml')], ns)),
             ('xl/workbook.xml', workbook), ('xl/_rels/workbook.xml.rels', rels(wrels, ns))]
    parts += [('xl/' + target, xml) for _, target, xml in sheets]
    if shared is not None:
        parts.append(('xl/sharedStrings.xml', shared))
    if styles is not None:
        parts.append(('xl/styles.xml', styles))
    parts += list(extra)
    package(path, parts)


def workbook_xml(names, pr='', main=MAIN, rns=T):
    sheets = ''.join(f'<sheet name="{n}" sheetId="{i + 1}" r:id="rId{i + 1}"/>' for i, n in enumerate(names))
    return (f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{main}" xmlns:r="{rns}">{pr}'
            f'<sheets>{sheets}</sheets></workbook>')


def sheet_xml(data, main=MAIN, dim='A1'):
    return (f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{main}"><dimension ref="{dim}"/>'
            f'<sheetData>{data}</sheetData></worksheet>')


# Shared strings: plain, rich text with a phonetic run, an escaped carriage return, an empty one.
SHARED = f'''<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{MAIN}" count="4" uniqueCount="4">
<si><t>商品编号</t></si>
<si><r><rPr><b/></rPr><t>粗</t></r><r><t xml:space="preserve">体 字</t></r><rPh sb="0" eb="1"><t>ソ</t></rPh></si>
<si><t>第一行_x000D_
第二行</t></si>
<si><t/></si></sst>'''

# cellXfs: 0 General, 1 built-in 14 (date), 2 custom date with quoted Chinese, 3 built-in 22
# (date and time), 4 custom "0.00" (not a date), 5 elapsed hours, 6 built-in 31 (East Asian
# date), 7 custom with a quoted "d" (not a date).
STYLES = f'''<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="{MAIN}">
<numFmts count="4"><numFmt numFmtId="176" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/>
<numFmt numFmtId="177" formatCode="0.00"/><numFmt numFmtId="178" formatCode="[h]:mm:ss"/>
<numFmt numFmtId="179" formatCode="0.0&quot; d&quot;"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>
<cellXfs count="8"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="176"/><xf numFmtId="22"/>
<xf numFmtId="177"/><xf numFmtId="178"/><xf numFmtId="31"/><xf numFmtId="179"/></cellXfs></styleSheet>'''

VALUES = sheet_xml(
    # Text of every kind.
    '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
    '<c r="C1" t="inlineStr"><is><r><t>内</t></r><r><t>联</t></r></is></c>'
    '<c r="D1" t="str"><f>A1&amp;"x"</f><v>商品编号x</v></c><c r="E1" t="s"><v>2</v></c>'
    '<c r="F1" t="s"><v>3</v></c><c r="G1" t="s" s="1"/><c r="H1" s="1"><v></v></c></row>'
    # Numbers, a formula's cached value, booleans, errors.
    '<row r="2"><c r="A2"><v>12.5</v></c><c r="B2"><f>SUM(A2:A2)</f><v>7</v></c><c r="C2" t="b"><v>1</v></c>'
    '<c r="D2" t="b"><v>0</v></c><c r="E2" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="F2" t="e"><v>#N/A</v></c>'
    '<c r="G2"><v>-1.5E-3</v></c><c r="H2"><v>123456789012345680</v></c></row>'
    # Dates by number format.
    '<row r="3"><c r="A3" s="1"><v>38533</v></c><c r="B3" s="2"><v>38533</v></c><c r="C3" s="3"><v>38533.75</v></c>'
    '<c r="D3" s="4"><v>38533</v></c><c r="E3" s="5"><v>1.5</v></c><c r="F3" s="6"><v>38533</v></c>'
    '<c r="G3"><v>38533</v></c><c r="H3" s="7"><v>38533</v></c><c r="I3" s="1"><v>59</v></c>'
    '<c r="J3" t="d"><v>2005-06-30T08:15:00</v></c></row>'
    # A row and cells without references: the row after the last, the cell after the last.
    '<row><c t="inlineStr"><is><t>无引用</t></is></c><c><v>2</v></c><c r="E4"><v>5</v></c><c><v>6</v></c></row>'
    '<row><c><v>1</v></c></row>'
    # Beyond what an .xls holds, and beyond the grid (ignored).
    '<row r="70000"><c r="A70000"><v>70000</v></c><c r="IW70000"><v>257</v></c><c r="XFE70000"><v>0</v></c></row>'
    '<row r="1048577"><c r="A1048577"><v>1</v></c></row>',
    dim='A1:B2')  # a dimension that lies

SECOND = sheet_xml('<row r="1"><c r="A1" t="inlineStr"><is><t>第二张</t></is></c></row>')
CHART = '<?xml version="1.0" encoding="UTF-8"?><chartsheet xmlns="%s"/>' % MAIN
xlsx(here / 'values.xlsx', workbook_xml(['库存', '图表', 'Second']),
     [('worksheet', 'worksheets/sheet3.xml', VALUES), ('chartsheet', 'chartsheets/sheet1.xml', CHART),
      ('worksheet', 'worksheets/sheet1.xml', SECOND)], SHARED, STYLES)

# Macros are a part the reader never opens.
xlsx(here / 'macros.xlsm', workbook_xml(['Sheet1']),
     [('worksheet', 'worksheets/sheet1.xml', sheet_xml('<row r="1"><c r="A1"><v>1</v></c></row>'))],
     extra=[('xl/vbaProject.bin', b'\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1' + bytes(504))])

# The 1904 date system.
DATES1904 = f'''<?xml version="1.0"?><styleSheet xmlns="{MAIN}"><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>'''
xlsx(here / 'date1904.xlsx', workbook_xml(['Sheet1'], '<workbookPr date1904="true"/>'),
     [('worksheet', 'worksheets/sheet1.xml',
       sheet_xml('<row r="1"><c r="A1" s="1"><v>0</v></c><c r="B1" s="1"><v>37071.5</v></c><c r="C1"><v>37071</v></c></row>'))],
     styles=DATES1904)

# Strict Office Open XML: other namespaces, ISO dates.
xlsx(here / 'strict.xlsx', workbook_xml(['Strict'], main=SMAIN, rns=S),
     [('worksheet', 'worksheets/sheet1.xml',
       sheet_xml('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>3</v></c><c r="C1" t="d"><v>2005-06-30</v></c>'
                 '<c r="D1" s="1"><v>38533</v></c></row>', main=SMAIN))],
     shared=f'<?xml version="1.0"?><sst xmlns="{SMAIN}"><si><t>严格</t></si></sst>',
     styles=f'<?xml version="1.0"?><styleSheet xmlns="{SMAIN}"><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>',
     ns=S)

# Shared strings with a comment, CDATA and a processing instruction between and in their items.
xlsx(here / 'markup_in_strings.xlsx', workbook_xml(['Sheet1']),
     [('worksheet', 'worksheets/sheet1.xml',
       sheet_xml('<row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2" t="s"><v>1</v></c></row>'
                 '<row r="3"><c r="A3" t="s"><v>2</v></c></row>'))],
     shared=f'<?xml version="1.0"?><sst xmlns="{MAIN}"><si><t>甲</t></si><!-- <si><t>不算</t></si> -->'
            '<si><t><![CDATA[<乙>]]></t></si><?pi <si>?><si><r><t>丙</t></r></si></sst>')

# Parts in ISO-8859-1, with texts whose bytes are UTF-8 too ("Ã©" is C3 A9): read in any
# other encoding they change.
LATIN1_ROWS = ''.join(f'<row r="{r}"><c r="A{r}" t="inlineStr"><is><t>Ã© {r}</t></is></c>'
                      f'<c r="B{r}" t="s"><v>{r % 2}</v></c></row>' for r in range(1, 5))
xlsx(here / 'latin1.xlsx', workbook_xml(['Sheet1']),
     [('worksheet', 'worksheets/sheet1.xml',
       f'<?xml version="1.0" encoding="ISO-8859-1"?><worksheet xmlns="{MAIN}"><sheetData>{LATIN1_ROWS}'
       '</sheetData></worksheet>'.encode('latin-1'))],
     shared=f'<?xml version="1.0" encoding="ISO-8859-1"?><sst xmlns="{MAIN}"><si><t>Ã©tÃ©</t></si>'
            '<si><t>cafÃ©</t></si></sst>'.encode('latin-1'))

# --- Hostile packages ---------------------------------------------------------------------
# A sheet part that inflates past every bound from a few tens of kilobytes.
with zipfile.ZipFile(here / 'zip_bomb.xlsx', 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr(entry('[Content_Types].xml'), CT)
    z.writestr(entry('_rels/.rels'), rels([('rId1', 'officeDocument', 'xl/workbook.xml')]))
    z.writestr(entry('xl/workbook.xml'), workbook_xml(['Sheet1']))
    z.writestr(entry('xl/_rels/workbook.xml.rels'), rels([('rId1', 'worksheet', 'worksheets/sheet1.xml')]))
    with z.open(entry('xl/worksheets/sheet1.xml'), 'w', force_zip64=True) as f:
        f.write(f'<worksheet xmlns="{MAIN}"><sheetData>'.encode())
        chunk = b' ' * (1 << 20)
        for _ in range(64):
            f.write(chunk)
        f.write(b'</sheetData></worksheet>')

LAUGHS = ('<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">'
          + ''.join(f'<!ENTITY lol{i} "{("&lol%s;" % (i - 1 if i > 1 else "")) * 10}">' for i in range(1, 10))
          + f']><worksheet xmlns="{MAIN}"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&lol9;</t></is></c>'
          '</row></sheetData></worksheet>')
xlsx(here / 'entity_expansion.xlsx', workbook_xml(['Sheet1']), [('worksheet', 'worksheets/sheet1.xml', LAUGHS)])
EXTERNAL = (f'<?xml version="1.0"?><!DOCTYPE w [<!ENTITY x SYSTEM "file:///etc/passwd">]><worksheet xmlns="{MAIN}">'
            '<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&x;</t></is></c></row></sheetData></worksheet>')
xlsx(here / 'external_entity.xlsx', workbook_xml(['Sheet1']), [('worksheet', 'worksheets/sheet1.xml', EXTERNAL)])

whole = (here / 'values.xlsx').read_bytes()
(here / 'truncated.xlsx').write_bytes(whole[:len(whole) // 2])
package(here / 'not_a_package.xlsx', [('readme.txt', 'a zip archive, but no workbook in it')])
with zipfile.ZipFile(here / 'missing_sheet.xlsx', 'w') as z:  # the sheet the workbook names is not there
    z.writestr(entry('_rels/.rels'), rels([('rId1', 'officeDocument', 'xl/workbook.xml')]))
    z.writestr(entry('xl/workbook.xml'), workbook_xml(['Sheet1']))
    z.writestr(entry('xl/_rels/workbook.xml.rels'), rels([('rId1', 'worksheet', 'worksheets/sheet1.xml')]))
xlsx(here / 'charts_only.xlsx', workbook_xml(['图表']), [('chartsheet', 'chartsheets/sheet1.xml', CHART)])


def deflated_as(path, parts, name, raw, crc, size):
    """A package whose part `name` holds the deflate stream `raw` and claims the checksum and
    size given, whatever `raw` inflates to: written stored, then marked deflated."""
    import struct
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for n, data in parts:
            z.writestr(entry(n, zipfile.ZIP_STORED if n == name else zipfile.ZIP_DEFLATED), raw if n == name else data)
    b = bytearray(path.read_bytes())
    key = name.encode()
    for sig, at_method, at_crc, at_size, at_name in ((b'PK\x03\x04', 8, 14, 22, 30), (b'PK\x01\x02', 10, 16, 24, 46)):
        i = b.find(sig)
        while b[i + at_name:i + at_name + len(key)] != key:
            i = b.find(sig, i + 4)
        struct.pack_into('<H', b, i + at_method, 8)
        struct.pack_into('<I', b, i + at_crc, crc)
        struct.pack_into('<I', b, i + at_size, size)
    path.write_bytes(bytes(b))


def raw_deflate(data, finish=True):
    import zlib
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush(zlib.Z_FINISH if finish else zlib.Z_SYNC_FLUSH)


# A sheet whose inflated bytes do not match the checksum the archive gives, and one whose
# deflate stream stops before its last block.
import zlib  # noqa: E402
SHEET = sheet_xml('<row r="1"><c r="A1"><v>1</v></c></row>').encode()
PARTS = [('[Content_Types].xml', CT), ('_rels/.rels', rels([('rId1', 'officeDocument', 'xl/workbook.xml')])),
         ('xl/workbook.xml', workbook_xml(['Sheet1'])),
         ('xl/_rels/workbook.xml.rels', rels([('rId1', 'worksheet', 'worksheets/sheet1.xml')])),
         ('xl/worksheets/sheet1.xml', SHEET)]
deflated_as(here / 'bad_checksum.xlsx', PARTS, 'xl/worksheets/sheet1.xml', raw_deflate(SHEET),
            zlib.crc32(SHEET) ^ 1, len(SHEET))
deflated_as(here / 'unfinished_deflate.xlsx', PARTS, 'xl/worksheets/sheet1.xml', raw_deflate(SHEET, finish=False),
            zlib.crc32(SHEET), len(SHEET))
xlsx(here / 'malformed_sheet.xlsx', workbook_xml(['Sheet1']),
     [('worksheet', 'worksheets/sheet1.xml', f'<worksheet xmlns="{MAIN}"><sheetData><row r="1"><c r="A1"><v>1</v></row>')])

# Rows of other vocabularies: an extension's rows under a foreign default namespace, a row
# whose prefix is bound to one, and a shared-string item of one. Only A1 and its text are cells.
xlsx(here / 'foreign_rows.xlsx', workbook_xml(['Sheet1']),
     [('worksheet', 'worksheets/sheet1.xml',
       f'<worksheet xmlns="{MAIN}" xmlns:f="urn:example:foreign"><sheetData>'
       '<row r="1"><c r="A1" t="s"><v>0</v></c></row><f:row r="2"><f:c r="A2"><f:v>2</f:v></f:c></f:row>'
       '</sheetData><extLst><ext uri="{00000000-0000-0000-0000-000000000000}">'
       '<sheetData xmlns="urn:example:foreign"><row r="3"><c r="A3"><v>3</v></c></row></sheetData>'
       '</ext></extLst></worksheet>')],
     shared=f'<sst xmlns="{MAIN}"><f:si xmlns:f="urn:example:foreign"><f:t>外来</f:t></f:si><si><t>甲</t></si></sst>')

# A sheet list that names one worksheet part for several sheets, by one relationship and by
# another whose target differs only in case.
package(here / 'repeated_sheet.xlsx', [
    ('[Content_Types].xml', CT), ('_rels/.rels', rels([('rId1', 'officeDocument', 'xl/workbook.xml')])),
    ('xl/workbook.xml', f'<?xml version="1.0"?><workbook xmlns="{MAIN}" xmlns:r="{T}"><sheets>'
                        '<sheet name="A" sheetId="1" r:id="rId1"/><sheet name="B" sheetId="2" r:id="rId2"/>'
                        '<sheet name="C" sheetId="3" r:id="rId1"/></sheets></workbook>'),
    ('xl/_rels/workbook.xml.rels', rels([('rId1', 'worksheet', 'worksheets/sheet1.xml'),
                                         ('rId2', 'worksheet', 'Worksheets/Sheet1.xml')])),
    ('xl/worksheets/sheet1.xml', SHEET)])

# The workbook's relationships lost to a damaged deflate stream (its checksum does not match
# and its bytes are no XML), as in calamine-issue252.xlsx; the parts it named are intact, and
# [Content_Types].xml still says which part is what.
CT_PARTS = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
            'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
            'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.'
            'spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet10.xml" ContentType="application/vnd.openxmlformats-'
            'officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-'
            'officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-'
            'officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
LOST = rels([('rId1', 'worksheet', 'worksheets/sheet2.xml'), ('rId2', 'worksheet', 'worksheets/sheet10.xml'),
             ('rId3', 'sharedStrings', 'sharedStrings.xml')]).encode()
GARBLED = bytes(b ^ 0x21 if i % 7 == 3 else b for i, b in enumerate(LOST))
deflated_as(here / 'lost_workbook_rels.xlsx',
            [('[Content_Types].xml', CT_PARTS), ('_rels/.rels', rels([('rId1', 'officeDocument', 'xl/workbook.xml')])),
             ('xl/workbook.xml', workbook_xml(['第一', '第二'])), ('xl/_rels/workbook.xml.rels', b''),
             ('xl/worksheets/sheet2.xml', sheet_xml('<row r="1"><c r="A1" t="s"><v>0</v></c></row>')),
             ('xl/worksheets/sheet10.xml', sheet_xml('<row r="1"><c r="A1"><v>10</v></c></row>')),
             ('xl/sharedStrings.xml', f'<sst xmlns="{MAIN}"><si><t>第一张</t></si></sst>')],
            'xl/_rels/workbook.xml.rels', raw_deflate(GARBLED), zlib.crc32(LOST), len(LOST))

# --- OpenDocument -------------------------------------------------------------------------
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"')
MIME = 'application/vnd.oasis.opendocument.spreadsheet'
MANIFEST = ('<?xml version="1.0"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
            f'<manifest:file-entry manifest:full-path="/" manifest:media-type="{MIME}"/>'
            '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>')


def ods(path, tables):
    content = (f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {NS}><office:body><office:spreadsheet>'
               + tables + '</office:spreadsheet></office:body></office:document-content>')
    with zipfile.ZipFile(path, 'w') as z:
        z.writestr(entry('mimetype', zipfile.ZIP_STORED), MIME)  # stored, first, as the format asks
        z.writestr(entry('META-INF/manifest.xml'), MANIFEST)
        z.writestr(entry('content.xml'), content)


def cell(attrs, text=None, repeat=None):
    r = f' table:number-columns-repeated="{repeat}"' if repeat else ''
    body = f'<text:p>{text}</text:p>' if text is not None else ''
    return f'<table:table-cell{r} {attrs}>{body}</table:table-cell>'


ROW1 = ('<table:table-row>'
        + cell('office:value-type="string"', '商品编号')
        + cell('office:value-type="float" office:value="12.5"', '12.50')
        + cell('office:value-type="percentage" office:value="0.125"', '12.5%')
        + cell('office:value-type="currency" office:currency="CNY" office:value="1234.5"', '¥1,234.50')
        + cell('office:value-type="boolean" office:boolean-value="true"', 'TRUE')
        + cell('office:value-type="date" office:date-value="2005-06-30"', '2005-06-30')
        + cell('office:value-type="date" office:date-value="2005-06-30T08:15:00"', '2005-06-30 08:15')
        + cell('office:value-type="time" office:time-value="PT08H15M30S"', '08:15:30')
        + cell('table:formula="of:=1/0" office:value-type="float" office:value="0" calcext:value-type="error"', '#DIV/0!')
        + '</table:table-row>')
ROW2 = ('<table:table-row>'
        + cell('office:value-type="string"', 'x', repeat=3)  # one cell, three columns
        + '<table:table-cell table:number-columns-repeated="2"/>'
        + '<table:table-cell office:value-type="string"><text:p>两  <text:s text:c="2"/>段</text:p>'
          '<text:p>第<text:span>二</text:span>行<text:tab/>尾</text:p>'
          '<office:annotation><text:p>批注不算</text:p></office:annotation></table:table-cell>'
        + '<table:covered-table-cell/>'
        + cell('office:value-type="string" office:string-value="属性值"', '显示值')
        + '<table:table-cell table:number-columns-repeated="16375"/></table:table-row>')
REPEATED = ('<table:table-row table:number-rows-repeated="2">' + cell('office:value-type="float" office:value="7"')
            + '</table:table-row>')
EMPTY_RUN = '<table:table-row table:number-rows-repeated="1048000"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>'
ods(here / 'values.ods',
    '<table:table table:name="库存"><table:table-column table:number-columns-repeated="16384"/>'
    + ROW1 + ROW2 + REPEATED
    + '<table:table-row table:number-rows-repeated="2"><table:table-cell/></table:table-row>'
    + '<table:table-row>' + cell('office:value-type="float" office:value="-3"') + '</table:table-row>'
    + EMPTY_RUN + '</table:table>'
    + '<table:table table:name="Second"><table:table-row>' + cell('office:value-type="string"', '第二张')
    + '</table:table-row></table:table>')
# The same content with prefixes of its own, and with the namespaces declared below the
# root: read alike.
VALUES_TABLES = ('<table:table table:name="库存"><table:table-column table:number-columns-repeated="16384"/>'
                 + ROW1 + ROW2 + REPEATED
                 + '<table:table-row table:number-rows-repeated="2"><table:table-cell/></table:table-row>'
                 + '<table:table-row>' + cell('office:value-type="float" office:value="-3"') + '</table:table-row>'
                 + EMPTY_RUN + '</table:table>'
                 + '<table:table table:name="Second"><table:table-row>' + cell('office:value-type="string"', '第二张')
                 + '</table:table-row></table:table>')


def renamed(xml):
    import re
    for old, new in (('table:', 't:'), ('office:', 'o:'), ('text:', 'x:'), ('calcext:', 'ce:')):
        xml = re.sub(r'(</?|\s)' + old, r'\1' + new, xml)
    return xml


def ods_content(path, content):
    with zipfile.ZipFile(path, 'w') as z:
        z.writestr(entry('mimetype', zipfile.ZIP_STORED), MIME)
        z.writestr(entry('META-INF/manifest.xml'), MANIFEST)
        z.writestr(entry('content.xml'), content)


ods_content(here / 'values_prefixes.ods',
            '<?xml version="1.0" encoding="UTF-8"?><o:document-content '
            + NS.replace('xmlns:office=', 'xmlns:o=').replace('xmlns:table=', 'xmlns:t=')
            .replace('xmlns:text=', 'xmlns:x=').replace('xmlns:calcext=', 'xmlns:ce=')
            + '><o:body><o:spreadsheet>' + renamed(VALUES_TABLES) + '</o:spreadsheet></o:body></o:document-content>')
ods_content(here / 'values_declared_below.ods',
            '<?xml version="1.0" encoding="UTF-8"?><office:document-content '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"><office:body '
            + NS + '><office:spreadsheet>' + VALUES_TABLES + '</office:spreadsheet></office:body></office:document-content>')
# A claim of a value over every column of every row: far past the bound on repeated cells.
ods(here / 'repeat_bomb.ods',
    '<table:table table:name="Sheet1"><table:table-row table:number-rows-repeated="1048576">'
    + cell('office:value-type="string"', 'X', repeat=16384) + '</table:table-row></table:table>')

# --- Comma-separated text -----------------------------------------------------------------
CSV = ('商品编号,名称,数量,单价,日期,备注\r\n'
       '000123,"笔, 黑色",12,1.5,2005-6-30,"说""明"\r\n'
       '1234567890123456789,"两\r\n行",-7,"1,234.5",2005/6/30 8:15,TRUE\r\n'
       '0,=1+2,12%,1e3,#N/A,\r\n'
       ',,,,, 42 \r\n'
       'false,0.5,+3,-0012,08:15,"尾"巴\n')
(here / 'utf8.csv').write_bytes(CSV.encode('utf-8'))
(here / 'utf8_bom.csv').write_bytes(b'\xef\xbb\xbf' + CSV.encode('utf-8'))
(here / 'gbk.csv').write_bytes(CSV.encode('gbk'))
(here / 'binary.csv').write_bytes(b'\x00\x01\x02\x03not text')
(here / 'gb18030_bom.csv').write_bytes(b'\x84\x31\x95\x33' + CSV.encode('gb18030'))
# A picture is no text, whatever its bytes decode to: PNG's signature and the start of its header.
(here / 'png.csv').write_bytes(b'\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01')

# Tab-separated text as Excel saves it ("Text (tab delimited)", "Unicode text"): fields
# holding a tab, a quote or a line break are quoted; a comma is plain text.
TABS = ('商品编号\t名称\t数量\t备注\r\n'
        '000123\t"笔\t黑色"\t12\t"说""明"\r\n'
        'G2\t笔, 黑色\t1,234.5\t"两\r\n行"\r\n'
        'G3\t\t-7\t尾\r\n')
(here / 'tabs.txt').write_bytes(TABS.encode('utf-8'))
(here / 'utf16le_bom.txt').write_bytes(b'\xff\xfe' + TABS.encode('utf-16-le'))
(here / 'utf16be_bom.txt').write_bytes(b'\xfe\xff' + TABS.encode('utf-16-be'))
(here / 'utf16le.txt').write_bytes(TABS.encode('utf-16-le'))
(here / 'utf16be.txt').write_bytes(TABS.encode('utf-16-be'))

# The CSV of a locale whose decimal mark is a comma, in Windows-1252 as German Windows
# writes it: semicolons, decimal commas, a quoted semicolon, the euro sign (0x80).
SEMICOLONS = ('Artikel;Bezeichnung;Menge;Preis\r\n'
              'A-1;"Stift; schwarz";1,5;"1.234,50"\r\n'
              'A-2;Größe 12 €;2;30.06.2005\r\n')
(here / 'semicolons_cp1252.csv').write_bytes(SEMICOLONS.encode('cp1252'))

# Parts that are not well-formed only across a row (or item) boundary: an element left open
# before a row's start tag, a tag left unfinished there, or the element the rows are in
# closed and another opened in its place. Each chunk of a cut reading parses on its own; the part as a whole does not.
ROWS = ''.join(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c></row>' for r in range(1, 7))
xlsx(here / 'open_across_rows.xlsx', workbook_xml(['Sheet1']),
     [('worksheet', 'worksheets/sheet1.xml', sheet_xml(ROWS.replace('<row r="4">', '<x><row r="4">')))])
xlsx(here / 'unfinished_tag_across_rows.xlsx', workbook_xml(['Sheet1']),
     [('worksheet', 'worksheets/sheet1.xml', sheet_xml(ROWS.replace('<row r="4">', '<row co<row r="4">')))])
xlsx(here / 'replaced_across_rows.xlsx', workbook_xml(['Sheet1']),
     [('worksheet', 'worksheets/sheet1.xml', sheet_xml(ROWS.replace('<row r="4">', '</sheetData><x><row r="4">')))])
ITEMS = ''.join(f'<si><t>item {i}</t></si>' for i in range(12))
xlsx(here / 'open_across_strings.xlsx', workbook_xml(['Sheet1']),
     [('worksheet', 'worksheets/sheet1.xml', sheet_xml('<row r="1"><c r="A1" t="s"><v>0</v></c></row>'))],
     shared=(f'<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{MAIN}">'
             + ITEMS.replace('<si><t>item 6', '<i><si><t>item 6') + '</sst>'))
ODS_ROWS = ''.join('<table:table-row>' + cell(f'office:value-type="float" office:value="{r}"', r) + '</table:table-row>'
                   for r in range(1, 7))
ods(here / 'open_across_rows.ods',
    '<table:table table:name="T">' + ODS_ROWS.replace('<table:table-row>', '<text:p><table:table-row>', 4)
    .replace('<text:p><table:table-row>', '<table:table-row>', 3) + '</table:table>')
