#!/usr/bin/python3
"""What a batch user meets with text files and rejects files, through the whole program into
SQLite: a text file with a GB18030 byte-order mark passes the header check and saves the
records of its .xls twin; a picture named .csv is refused with the open message (exit 3); rows
of another namespace in an .xlsx sheet are none of its rows;
texts that a spreadsheet would evaluate are written to the rejects .csv behind an apostrophe,
and both rejects files (.csv, .xlsx) read back, by our reader and by openpyxl, to the texts
that were rejected; fixed, the rejects .csv imports exactly those texts.

usage: text_and_rejects_e2e.py QELIMPORT XLSDUMP SAMPLES_DIR
"""
import csv
import io
import os
import sqlite3
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
import xlrd
import xlwt

BIN, XLSDUMP, SAMPLES = sys.argv[1:4]
failures = []

OPENING = ["商品编号", "商品名称", "辅助属性编号", "辅助属性名称", "仓库编号", "仓库名称",
           "收入日期", "批号", "到期日", "结存数量", "结存金额", "结算金额/进销差额"]
# Texts a spreadsheet program would evaluate, or change, if written as they stand.
HOSTILE = ["=cmd|' /C calc'!A0", '=HYPERLINK("http://example.com/x","点这里")', "+1+2", "-2+A1", "@SUM(1)",
           "\t=1+1", "\r=1+1", "'=1+2", "#21_x0041_", "_x005F_x0041_ 原样"]


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args, db):
    env = dict(os.environ, LANG="zh_CN.UTF-8")
    env.pop("LC_ALL", None)
    p = subprocess.run([BIN, *args, "--db", "sqlite:" + db], capture_output=True, text=True, env=env, timeout=120)
    return p.returncode, p.stdout, p.stderr


def unescape(v):
    """xlsdump's escapes undone: \\\\, \\t, \\r, \\n."""
    out, i = [], 0
    while i < len(v):
        if v[i] == "\\" and i + 1 < len(v):
            out.append({"\\": "\\", "t": "\t", "r": "\r", "n": "\n"}.get(v[i + 1], v[i + 1]))
            i += 2
        else:
            out.append(v[i])
            i += 1
    return "".join(out)


def dump_texts(path):
    """Our reader's texts, by (row, column), through xlsdump."""
    env = dict(os.environ, LANG="zh_CN.UTF-8")
    env.pop("LC_ALL", None)
    out = subprocess.run([XLSDUMP, path], capture_output=True, text=True, env=env, check=True).stdout
    cells = {}
    for line in out.splitlines():
        f = line.split("\t")
        if f[0] == "cell":
            cells[(int(f[1]), int(f[2]))] = (f[3], unescape(f[4]))
    return cells


def goods_names(db, batch_id):
    con = sqlite3.connect(db)
    try:
        return [r[0] for r in con.execute("SELECT goods_name FROM qel_opening_stock WHERE batch_id = ? "
                                          "ORDER BY record_no", (batch_id,))]
    finally:
        con.close()


def last_batch(db):
    con = sqlite3.connect(db)
    try:
        return con.execute("SELECT max(id) FROM qel_import_batch").fetchone()[0]
    finally:
        con.close()


def text_files(tmp):
    db = os.path.join(tmp, "text.db")
    # The opening-stock sample as text with GB18030's byte-order mark: the mark is not part
    # of the first title.
    src = xlrd.open_workbook(os.path.join(SAMPLES, "opening_stock.xls"))
    sh = src.sheet_by_index(0)
    lines = []
    for r in range(sh.nrows):
        fields = []
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_DATE:
                y, m, d, *_ = xlrd.xldate_as_tuple(cell.value, src.datemode)
                fields.append("%d-%d-%d" % (y, m, d))
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                fields.append(repr(cell.value) if cell.value != int(cell.value) else str(int(cell.value)))
            else:
                fields.append(str(cell.value))
        lines.append(",".join(fields))
    marked = os.path.join(tmp, "期初_gb18030.csv")
    with open(marked, "wb") as f:
        f.write(b"\x84\x31\x95\x33" + ("\r\n".join(lines) + "\r\n").encode("gb18030"))
    rc, out, err = run("--batch", "--type", "opening", "--file", os.path.join(SAMPLES, "opening_stock.xls"), db=db)
    check(rc == 0, "opening_stock.xls: exit %d\n%s%s" % (rc, out, err))
    xls_batch = last_batch(db)
    rc, out, err = run("--batch", "--type", "opening", "--file", marked, "--on-existing", "add", db=db)
    check(rc == 0 and "文件格式正确。" in out, "GB18030-marked text: exit %d\n%s%s" % (rc, out, err))
    check(goods_names(db, last_batch(db)) == goods_names(db, xls_batch) != [], "GB18030-marked text: other records")

    # 24 bytes that start with PNG's signature are no text: the open message, exit 3.
    png = os.path.join(tmp, "picture.csv")
    with open(png, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01")
    rc, out, err = run("--batch", "--type", "opening", "--file", png, db=db)
    check(rc == 3 and "打开EXCEL文件错误" in out + err and "不是可以打开的格式" in out + err,
          "PNG as .csv: exit %d\n%s%s" % (rc, out, err))


def foreign_rows(tmp):
    """The opening-stock sample as .xlsx with rows of another namespace in its sheet (a prefixed
    row among its own, an extension's rows after them): they are no rows of the sheet, so the
    import saves the sample's records and nothing else, without a problem."""
    db = os.path.join(tmp, "foreign.db")
    src = os.path.join(SAMPLES, "opening_stock.xlsx")
    book = os.path.join(tmp, "期初_foreign.xlsx")
    foreign = ('<c r="A%d" t="inlineStr"><is><t>外来%d</t></is></c><c r="J%d"><v>1</v></c>')
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(book, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                text = data.decode("utf-8")
                text = text.replace("</sheetData>", '<f:row xmlns:f="urn:example:foreign" r="8">%s</f:row></sheetData>'
                                    % (foreign % (8, 8, 8)).replace("<c ", "<f:c ").replace("</c>", "</f:c>"), 1)
                text = text.replace("</worksheet>", '<extLst><ext uri="{00000000-0000-0000-0000-000000000001}">'
                                    '<sheetData xmlns="urn:example:foreign"><row r="9">%s</row></sheetData>'
                                    '</ext></extLst></worksheet>' % (foreign % (9, 9, 9)), 1)
                data = text.encode("utf-8")
            zout.writestr(item, data)
    rc, out, err = run("--batch", "--type", "opening", "--file", src, db=db)
    check(rc == 0, "opening_stock.xlsx: exit %d\n%s%s" % (rc, out, err))
    plain = goods_names(db, last_batch(db))
    rc, out, err = run("--batch", "--type", "opening", "--file", book, "--on-existing", "add", db=db)
    check(rc == 0 and "外来" not in out, "foreign rows: exit %d\n%s%s" % (rc, out, err))
    check(goods_names(db, last_batch(db)) == plain != [], "foreign rows saved: %r" % goods_names(db, last_batch(db)))


def rejects(tmp):
    db = os.path.join(tmp, "rejects.db")
    book = os.path.join(tmp, "hostile.xls")
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("期初")
    for c, t in enumerate(OPENING):
        ws.write(0, c, t)
    for r, text in enumerate(HOSTILE, start=1):
        # A receipt date in words: the row is rejected, its texts go to the rejects files.
        for c, v in enumerate(["G%02d" % r, text, "", "", "W1", "总仓", "下个月", "B1", "", 5, 10, 10]):
            if v != "":
                ws.write(r, c, v)
    ws.write(len(HOSTILE) + 1, 0, "-5")  # a text that is a plain number needs no guard
    ws.write(len(HOSTILE) + 1, 6, "下个月")
    wb.save(book)
    files = {ext: os.path.join(tmp, "rejects." + ext) for ext in ("csv", "xlsx")}
    for ext, path in files.items():
        rc, out, err = run("--batch", "--type", "opening", "--file", book, "--rejects", path, db=db)
        check(os.path.exists(path), "no rejects .%s: exit %d\n%s%s" % (ext, rc, out, err))

    # The .csv as any spreadsheet program parses it: each hostile text behind an apostrophe.
    raw = open(files["csv"], "rb").read()
    rows = list(csv.reader(io.StringIO(raw[3:].decode("utf-8"), newline="")))
    names = [row[1] for row in rows[1:1 + len(HOSTILE)]]
    check(names == ["'" + t for t in HOSTILE[:8]] + HOSTILE[8:], "rejects .csv fields: %r" % names)
    check(rows[-1][0] == "-5", "a plain number was guarded: %r" % rows[-1][0])
    # Read back by our reader, both files give the texts that were rejected.
    for ext, path in files.items():
        cells = dump_texts(path)
        got = [cells.get((r, 2), ("", ""))[1] for r in range(2, 2 + len(HOSTILE))]
        check(got == HOSTILE, "our reader, rejects .%s: %r" % (ext, got))
    # And openpyxl reads the .xlsx the same. (openpyxl 3.0 undoes only the _x005F_ escape: it
    # gives a CR's _x000D_ as it stands, and every "x005F_" of a text is dropped.)
    sheet = openpyxl.load_workbook(files["xlsx"]).active
    got = [sheet.cell(r, 2).value for r in range(2, 2 + len(HOSTILE))]
    plain = [i for i, t in enumerate(HOSTILE) if "\r" not in t and "x005F_" not in t]
    check([got[i] for i in plain] == [HOSTILE[i] for i in plain], "openpyxl, rejects .xlsx: %r" % got)

    # Fixed (the date put right), the rejects .csv imports exactly the texts rejected.
    fixed = os.path.join(tmp, "fixed.csv")
    out_rows = [rows[0]] + [[*row[:6], "2024-01-08", *row[7:]] for row in rows[1:1 + len(HOSTILE)]]
    with open(fixed, "w", encoding="utf-8-sig", newline="") as f:
        csv.writer(f, lineterminator="\r\n").writerows(out_rows)
    rc, out, err = run("--batch", "--type", "opening", "--file", fixed, "--on-existing", "add", db=db)
    check(rc == 0, "fixed rejects .csv: exit %d\n%s%s" % (rc, out, err))
    check(goods_names(db, last_batch(db)) == HOSTILE, "fixed rejects .csv saved %r" % goods_names(db, last_batch(db)))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        for part in (text_files, foreign_rows, rejects):
            try:
                part(tmp)
            except Exception as e:  # a crash in one part still reports the other
                import traceback
                traceback.print_exc()
                failures.append("%s: %s" % (part.__name__, e))
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("text files and rejects files read back as written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
