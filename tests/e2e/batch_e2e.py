#!/usr/bin/python3
"""End-to-end batch imports: the host client imports the bundled samples through the
real spreadsheet layer, wizard, importers and save services into a real database, and
the rows are checked there.

usage: batch_e2e.py QELIMPORT SAMPLES_DIR sqlite|postgres
For postgres the server named by QEL_TEST_PG_URI is used (exit 77 = skipped without it).
"""
import csv
import json
import os
import subprocess
import sys
import tempfile

import xlwt

from e2e_common import SKIP, check, open_database, outcome

BIN, SAMPLES, BACKEND = sys.argv[1], sys.argv[2], sys.argv[3]


def qel(db, *args):
    env = dict(os.environ, LANG="zh_CN.UTF-8")
    env.pop("LC_ALL", None)
    p = subprocess.run([BIN, *args, "--db", db.uri], capture_output=True, text=True, env=env, timeout=120)
    return p.returncode, p.stdout, p.stderr


def last_batch(db):
    rows = db.query("SELECT id, import_type, record_count, gsp_edition, extension FROM qel_import_batch "
                    "ORDER BY id DESC LIMIT 1")
    return rows[0] if rows else None


def count(db, table, batch_id):
    return int(db.query("SELECT count(*) FROM %s WHERE batch_id = %s" % (table, batch_id))[0][0])


def sample(name):
    return os.path.join(SAMPLES, name)


def write_injection_book(path):
    """An opening-stock sheet whose texts look like SQL."""
    titles = ["商品编号", "商品名称", "辅助属性编号", "辅助属性名称", "仓库编号", "仓库名称",
              "收入日期", "批号", "到期日", "结存数量", "结存金额", "结算金额/进销差额"]
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("期初")
    for c, t in enumerate(titles):
        ws.write(0, c, t)
    evil = "'; DROP TABLE qel_opening_stock; --"
    row = ["X01", evil, "", "", "W1", "Robert'); DELETE FROM qel_import_batch;--", "", "B1", "", 5, 10, 10]
    for c, v in enumerate(row):
        if v != "":
            ws.write(1, c, v)
    wb.save(path)
    return evil


def write_unstorable_book(path):
    """An opening-stock sheet with a #N/A in a text column the reading does not test (row 3)
    and a NUL inside a text (row 4) among good rows."""
    titles = ["商品编号", "商品名称", "辅助属性编号", "辅助属性名称", "仓库编号", "仓库名称",
              "收入日期", "批号", "到期日", "结存数量", "结存金额", "结算金额/进销差额"]
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("期初", cell_overwrite_ok=True)
    for c, t in enumerate(titles):
        ws.write(0, c, t)
    for r, code in enumerate(["U02", "U03", "U04", "U05"], start=1):
        for c, v in enumerate([code, "笔", "", "", "W1", "仓库", "", "B1", "", 5, 10, 10]):
            if v != "":
                ws.write(r, c, v)
    ws.row(2).set_cell_error(5, 0x2A)  # #N/A
    ws.write(3, 5, "仓\x00库")
    wb.save(path)


def unstorable_cells(db, tmp):
    """A cell the host cannot store is a problem of its row: the dry run meets it as the
    real run does, the report and the rejects file carry it, and a dry run after the
    save meets the duplicate refusal."""
    book = os.path.join(tmp, "unstorable.xls")
    write_unstorable_book(book)
    report, rejects = os.path.join(tmp, "u.json"), os.path.join(tmp, "u.csv")
    lines = ["第3行“仓库名称”的值“#N/A”不能作为文本保存，该行未保存。",
             "第4行“仓库名称”的值“仓\\0库”不能作为文本保存，该行未保存。"]
    before = last_batch(db)
    for dry in (True, False):
        extra = ["--dry-run"] if dry else []
        rc, out, err = qel(db, "--batch", "--type", "opening", "--file", book, "--report", report,
                           "--rejects", rejects, *extra)
        what = "dry run" if dry else "real run"
        check(rc == 4, "unstorable %s: exit %d\n%s%s" % (what, rc, out, err))
        check(all(l in out for l in lines), "unstorable %s: lines missing\n%s" % (what, out))
        check(("试运行未保存" if dry else "保存2行（2条记录），舍弃2行") in err, "unstorable %s: %s" % (what, err))
        with open(report, encoding="utf-8") as f:
            problems = json.load(f)["problems"]
        got = [(p["row"], p["column"], p["header"], p["value"], p["message"]) for p in problems]
        check(got == [(3, 6, "仓库名称", "#N/A", lines[0]), (4, 6, "仓库名称", "仓\x00库", lines[1])],
              "unstorable %s: report %r" % (what, got))
        with open(rejects, encoding="utf-8-sig", newline="") as f:
            kept = list(csv.reader(f))
        check([r[0] for r in kept[1:]] == ["U03", "U04"] and kept[1][-1] == lines[0],
              "unstorable %s: rejects %r" % (what, kept))
        b = last_batch(db)
        if dry:
            check(b == before, "the dry run kept a batch: %r" % (b,))
        else:
            check(b != before and count(db, "qel_opening_stock", b[0]) == 2, "unstorable saved %r" % (b,))
    rc, out, err = qel(db, "--batch", "--type", "opening", "--file", book, "--dry-run")
    check(rc == 5 and "数据库中已有2条记录与本次导入的记录重复" in err + out, "dry run after the save: %d\n%s%s" % (rc, out, err))


def refused_values(db, tmp):
    """A date or a number the database cannot hold refuses the whole save with the system's
    own message; the log line and the report name the row, the column and the value."""
    titles = "商品编号,商品名称,辅助属性编号,辅助属性名称,仓库编号,仓库名称,收入日期,批号,到期日,结存数量,结存金额,结算金额/进销差额"
    cases = [  # (rows 2..4, number, row, column, header, value, box)
        (["R1,纸,,,W1,仓,1700-01-08,B1,,10,20,30", "R2,纸,,,W1,仓,2024-01-08,B1,,10,20,30"],
         -2147217913, 2, 7, "收入日期", "1700-01-08", "输入的日期超出范围，不能正确保存"),
        (["R1,纸,,,W1,仓,2024-01-08,B1,,10,20,30", "R2,纸,,,W1,仓,2024-01-08,B1,,1e15,20,30"],
         -2147217833, 3, 10, "结存数量", "1E+15", "输入的数值超出范围，不能正确保存"),
    ]
    before = last_batch(db)
    for n, (rows, number, row, column, header, value, box) in enumerate(cases):
        book, report = os.path.join(tmp, "refused%d.csv" % n), os.path.join(tmp, "refused%d.json" % n)
        with open(book, "w", encoding="utf-8") as f:
            f.write("\n".join([titles] + rows) + "\n")
        for extra in ([], ["--dry-run"]):
            what = "%s %s" % (header, extra)
            rc, out, err = qel(db, "--batch", "--type", "opening", "--file", book, "--report", report, *extra)
            check(rc == 3 and "系统提示: " + box in err, "refused %s: exit %d\n%s%s" % (what, rc, out, err))
            named = "第%d行“%s”的" % (row, header)
            log = [l for l in err.splitlines() if l.startswith("[OrvQelImport.SaveInitialData] " + named)]
            check(len(log) == 1 and "“%s”" % value in log[0] and log[0].endswith("本次导入未保存任何记录。"),
                  "refused %s: log line\n%s" % (what, err))
            with open(report, encoding="utf-8") as f:
                r = json.load(f)
            got = [(p["row"], p["column"], p["header"], p["value"]) for p in r["problems"]]
            check(got == [(row, column, header, value)] and named in r["problems"][0]["message"],
                  "refused %s: problems %r" % (what, r["problems"]))
            e = r["error"] or {}
            check(e.get("number") == number and e.get("row") == row and e.get("column") == column and
                  e.get("source") == "OrvQelImport.SaveInitialData" and named in e.get("description", ""),
                  "refused %s: error %r" % (what, e))
            check(r["batch_id"] is None and r["counts"]["records_saved"] == 0, "refused %s: %r" % (what, r))
    check(last_batch(db) == before, "a refused save kept a batch: %r" % (last_batch(db),))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        db = open_database(BACKEND, tmp, "qel_e2e_")
        if db is None:
            return SKIP

        rc, out, err = qel(db, "gsp", "off")
        check(rc == 0 and "GSPCheck=0" in out, "gsp off: %d %s %s" % (rc, out, err))

        # The second opening-stock sheet shares keys with the first, so it is added beside
        # it; its discarded rows make the exit status 4.
        cases = [
            ("price", "baseprice.xls", "qel_base_price", 16, 0, []),
            ("opening", "opening_stock.xls", "qel_opening_stock", 6, 0, []),
            ("opening", "opening_stock_row_problems.xls", "qel_opening_stock", 2, 4, ["--on-existing", "add"]),
            ("count", "stock_count_standard.xls", "qel_stock_count", 5, 0, []),
        ]
        batch_of = {}
        for kind, book, table, expected, status, extra in cases:
            rc, out, err = qel(db, "--batch", "--type", kind, "--file", sample(book), *extra)
            check(rc == status, "%s: exit %d\n%s%s" % (book, rc, out, err))
            check("[7] 导入结束" in out, "%s: step 7 not reached" % book)
            b = last_batch(db)
            check(b is not None and count(db, table, b[0]) == expected,
                  "%s: %s rows in %s, expected %d" % (book, b and count(db, table, b[0]), table, expected))
            batch_of[book] = b and b[0]

        # The same samples saved as .xlsx, and the stock count as GBK text, as Unicode text
        # (UTF-16, tab-separated) and as .xlsb: the records saved are those of the .xls, field for field.
        def records(table, batch_id):
            rows = db.query("SELECT * FROM %s WHERE batch_id = %s ORDER BY record_no" % (table, batch_id))
            return [r[1:-1] for r in rows]  # without the batch and the superseding batch
        for kind, book, table, twin in [("price", "baseprice.xlsx", "qel_base_price", "baseprice.xls"),
                                        ("opening", "opening_stock.xlsx", "qel_opening_stock", "opening_stock.xls"),
                                        ("count", "stock_count_standard.xlsx", "qel_stock_count", "stock_count_standard.xls"),
                                        ("count", "stock_count_standard_gbk.csv", "qel_stock_count",
                                         "stock_count_standard.xls"),
                                        ("count", "stock_count_standard_unicode.txt", "qel_stock_count",
                                         "stock_count_standard.xls"),
                                        ("count", "stock_count_standard.xlsb", "qel_stock_count",
                                         "stock_count_standard.xls")]:
            rc, out, err = qel(db, "--batch", "--type", kind, "--file", sample(book), "--on-existing", "add")
            check(rc == 0, "%s: exit %d\n%s%s" % (book, rc, out, err))
            b = last_batch(db)
            got, want = records(table, b[0]), records(table, batch_of[twin])
            check(len(want) > 0 and got == want, "%s: records differ from %s:\n%r\n%r" % (book, twin, got, want))
        rc, out, err = qel(db, "--batch", "--type", "opening", "--file", sample("opening_stock_row_problems.xls"),
                           "--on-existing", "add")
        check("第3行第9列应该为日期值，如果继续导入,该行将被舍弃。" in out, "row problem lines missing:\n" + out)

        # The pharmaceutical layout with its flag on, and the extension dictionary.
        rc, out, err = qel(db, "gsp", "on")
        check("GSPCheck=1" in out, "gsp on")
        rc, out, err = qel(db, "--batch", "--type", "count", "--file", sample("stock_count_gsp.xls"),
                           "--extend", "盘点单号=PD2024-001")
        check(rc == 0, "gsp count: exit %d\n%s%s" % (rc, out, err))
        b = last_batch(db)
        check(b is not None and int(b[3]) == 1 and "PD2024-001" in (b[4] or ""), "gsp batch row: %r" % (b,))
        check(b is not None and count(db, "qel_stock_count", b[0]) == 5, "gsp count rows")

        # The same file with the flag off: the header check refuses it, nothing is saved.
        qel(db, "gsp", "off")
        before = last_batch(db)
        rc, out, err = qel(db, "--batch", "--type", "count", "--file", sample("stock_count_gsp.xls"))
        check(rc == 2, "header problems: exit %d" % rc)
        check("工作薄第1行第2列不是“商品编号”" in out, "header line missing:\n" + out)
        check(last_batch(db) == before, "a refused header saved something")

        # A workbook that cannot be opened.
        rc, out, err = qel(db, "--batch", "--file", os.path.join(tmp, "missing.xls"))
        check(rc == 3 and "系统提示: 打开EXCEL文件错误，请检查文件路径与文件类型。" in err, "missing file: %d %s" % (rc, err))

        # Texts that look like SQL arrive as text.
        evil_book = os.path.join(tmp, "evil.xls")
        evil = write_injection_book(evil_book)
        rc, out, err = qel(db, "--batch", "--type", "opening", "--file", evil_book)
        check(rc == 0, "injection book: exit %d %s" % (rc, err))
        b = last_batch(db)
        names = db.query("SELECT goods_name, warehouse_name FROM qel_opening_stock WHERE batch_id = %s" % b[0])
        check(names and names[0][0] == evil, "injected text stored as %r" % (names,))
        check(len(db.query("SELECT id FROM qel_import_batch")) >= 6, "batch rows gone")

        unstorable_cells(db, tmp)
        refused_values(db, tmp)

        # A run that saves no record records no batch: every record there already under skip.
        before = last_batch(db)
        rc, out, err = qel(db, "--batch", "--type", "opening", "--file", sample("opening_stock.xls"),
                           "--on-existing", "skip")
        check(rc == 5 and "共保存0条记录" in out and last_batch(db) == before,
              "all skipped: exit %d, batch %r -> %r\n%s" % (rc, before, last_batch(db), err))

        db.drop()
    return outcome("all batch imports as expected (%s)" % BACKEND)


if __name__ == "__main__":
    sys.exit(main())
