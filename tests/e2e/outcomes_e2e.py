#!/usr/bin/python3
"""What the host makes of a batch import: exit codes and dry runs, the report and rejects
files, history and undo from the command line, templates, header hints. SQLite.

usage: outcomes_e2e.py QELIMPORT SAMPLES_DIR
"""
import csv
import io
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

import openpyxl
import xlrd
import xlwt

BIN, SAMPLES = sys.argv[1], sys.argv[2]
failures = []

OPENING = ["商品编号", "商品名称", "辅助属性编号", "辅助属性名称", "仓库编号", "仓库名称",
           "收入日期", "批号", "到期日", "结存数量", "结存金额", "结算金额/进销差额"]
COUNT = ["商品条码", "商品编号", "商品名称", "规格型号", "辅助属性编号", "辅助属性名称", "仓库编号",
         "仓库名称", "单位编号", "单位名称", "批号", "盘点数量", "调整数量", "帐存数量"]
COUNT_GSP = ["商品代码", "商品名称", "规格型号", "辅助属性", "仓库编号", "仓库名称", "基本单位",
             "帐存数量", "盘点数量", "调整数量", "货位", "批号", "有效期至"]
PRICE_2 = ["商品编号", "商品名称", "辅助属性编号", "辅助属性名称", "币别编号", "币别名称",
           "价格类型1", "价格类型1最低价", "价格类型1最高价", "价格类型2", "价格类型2最低价", "价格类型2最高价", "备注"]


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def sample(name):
    return os.path.join(SAMPLES, name)


class Host:
    def __init__(self, tmp, name):
        self.path = os.path.join(tmp, name + ".db")
        self.uri = "sqlite:" + self.path
        self.timeout = 120

    def run(self, *args):
        env = dict(os.environ, LANG="zh_CN.UTF-8")
        env.pop("LC_ALL", None)
        p = subprocess.run([BIN, *args, "--db", self.uri], capture_output=True, text=True, env=env, timeout=self.timeout)
        return p.returncode, p.stdout, p.stderr

    def query(self, sql):
        con = sqlite3.connect(self.path)
        try:
            return con.execute(sql).fetchall()
        finally:
            con.close()

    def batches(self):
        return self.query("SELECT count(*) FROM qel_import_batch")[0][0]


def step_lines(out, step):
    """The lines printed for a step, without its title and note."""
    lines = out.splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith("[%d]" % step))
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
    return [l for l in lines[start + 2:end] if l]


def exit_codes(tmp):
    host = Host(tmp, "codes")
    host.run("gsp", "off")
    own_copy = os.path.join(tmp, "own.xls")
    shutil.copyfile(sample("opening_stock_row_problems.xls"), own_copy)
    all_bad, empty_sheet = os.path.join(tmp, "all_bad.csv"), os.path.join(tmp, "empty.csv")
    with open(all_bad, "w", encoding="utf-8") as f:
        f.write(",".join(OPENING) + "\nA1,纸,,,W1,仓,,B1,,坏,1,1\nA2,纸,,,W1,仓,,B1,,1,坏,1\n")
    with open(empty_sheet, "w", encoding="utf-8") as f:
        f.write(",".join(OPENING) + "\n")
    # (arguments, expected exit, whether a batch is saved, text expected on stderr or stdout)
    cases = [
        (["--batch", "--type", "opening", "--file", sample("opening_stock.xls"), "--dry-run"], 0, False,
         "读取6行，试运行未保存"),
        (["--batch", "--type", "opening", "--file", sample("opening_stock.xls")], 0, True, "保存6行（6条记录）"),
        (["--batch", "--type", "opening", "--file", sample("opening_stock.xls")], 5, False,
         "数据库中已有6条记录与本次导入的记录重复"),
        (["--batch", "--type", "opening", "--file", sample("opening_stock.xls"), "--dry-run"], 5, False,
         "数据库中已有6条记录与本次导入的记录重复"),
        (["--batch", "--type", "opening", "--file", sample("opening_stock.xls"), "--on-existing", "replace"], 0, True,
         "已取代6条已有记录"),
        # Every record already there: skipped, nothing saved, so no batch to take back.
        (["--batch", "--type", "opening", "--file", sample("opening_stock.xls"), "--on-existing", "skip"], 5, False,
         "已跳过"),
        (["--batch", "--type", "opening", "--file", sample("opening_stock.xls"), "--on-existing", "skip",
          "--dry-run"], 5, False, "已跳过"),
        (["--batch", "--type", "opening", "--file", sample("opening_stock_row_problems.xls"), "--dry-run"], 5, False,
         "数据库中已有1条记录与本次导入的记录重复"),
        (["--batch", "--type", "opening", "--file", sample("opening_stock_row_problems.xls"), "--dry-run",
          "--on-existing", "add"], 4, False, "舍弃5行"),
        (["--batch", "--type", "opening", "--file", sample("opening_stock_row_problems.xls"),
          "--on-existing", "add"], 4, True, "舍弃5行"),
        # A sheet that gives no record saves nothing and records no batch: every row
        # discarded (6), or none there (0, as the step says: 共保存0条记录).
        (["--batch", "--type", "opening", "--file", all_bad], 6, False, "舍弃2行"),
        (["--batch", "--type", "opening", "--file", all_bad, "--dry-run"], 6, False, "舍弃2行"),
        (["--batch", "--type", "opening", "--file", empty_sheet], 0, False, "共保存0条记录"),
        (["--batch", "--type", "count", "--file", sample("stock_count_gsp.xls"), "--dry-run"], 2, False,
         "该表的表头符合医药版盘点表格式，请检查医药版标志。"),
        (["--batch", "--type", "count", "--file", sample("stock_count_gsp.xls")], 2, False,
         "该表的表头符合医药版盘点表格式，请检查医药版标志。"),
        (["--batch", "--type", "price", "--file", sample("opening_stock.xls")], 2, False,
         "该表的表头符合期初库存表格式，请检查导入类型。"),
        (["--batch", "--file", os.path.join(tmp, "missing.xls")], 3, False, "打开EXCEL文件错误"),
        # Output files that cannot work are refused before anything is read or saved.
        (["--batch", "--file", sample("opening_stock_row_problems.xls"), "--on-existing", "add", "--rejects",
          os.path.join(tmp, "r.txt")], 64, False, "--rejects 的文件扩展名须为 .csv、.xlsx 或 .xls"),
        (["--batch", "--file", sample("opening_stock_row_problems.xls"), "--on-existing", "add", "--rejects",
          os.path.join(tmp, "no-folder", "r.csv")], 3, False, "无法写入文件"),
        (["--batch", "--file", sample("opening_stock_row_problems.xls"), "--on-existing", "add", "--report",
          os.path.join(tmp, "no-folder", "r.json")], 3, False, "无法写入文件"),
        # Nor may they name the workbook or the database: writing them would destroy it.
        (["--batch", "--file", own_copy, "--on-existing", "add", "--rejects", own_copy], 64, False,
         "--rejects names the file of --file"),
        (["--batch", "--file", own_copy, "--on-existing", "add", "--report", host.path], 64, False,
         "--report names the file of --db"),
        (["--batch", "--file", os.path.join(tmp, "missing.xls"), "--file", sample("opening_stock.xls")], 64, False,
         "--file is given more than once"),
        (["--batch", "--file", sample("opening_stock.xls"), "--on-existing", "overwrite"], 64, False, ""),
        (["--dry-run"], 64, False, ""),
    ]
    for args, code, saves, text in cases:
        before = host.batches() if os.path.exists(host.path) else 0
        rc, out, err = host.run(*args)
        what = " ".join(a if "/" not in a else os.path.basename(a) for a in args)
        check(rc == code, "%s: exit %d, expected %d\n%s%s" % (what, rc, code, out, err))
        after = host.batches() if os.path.exists(host.path) else 0
        check((after == before + 1) == saves, "%s: batches %d -> %d" % (what, before, after))
        check(text in out + err, "%s: %r missing\n%s%s" % (what, text, out, err))
    # The host takes the sqlite: prefix in any letter case: so does the guard.
    upper = Host(tmp, "codes")
    upper.uri = "SQLITE:" + host.path
    before = host.batches()
    rc, out, err = upper.run("--batch", "--file", own_copy, "--on-existing", "add", "--report", host.path)
    check(rc == 64 and "--report names the file of --db" in err and host.batches() == before,
          "--report over the database named SQLITE:: exit %d %s" % (rc, err))
    rc, out, err = upper.run("--where")
    check(rc == 0 and out.strip() == "SQLite " + host.path, "--where SQLITE:: %d %r" % (rc, out))
    # --where says what the host would use, and what it cannot read is none.
    for uri in ("sqlite:", os.path.join(tmp, "codes.db"), "mysql://db.local/host"):
        bad = Host(tmp, "bad")
        bad.uri = uri
        rc, out, err = bad.run("--where")
        check(rc == 3 and out == "" and "主机数据库连接串无效" in err, "--where --db %s: %d %r %r" % (uri, rc, out, err))
    # --help names every status these runs gave.
    rc, out, err = host.run("--help")
    statuses = out[out.find("Exit status:"):out.find("With --dry-run")]
    named = {int(n) for n in re.findall(r"(?:: |; )(\d+) ", statuses.replace("\n", " "))}
    check(rc == 0 and {code for _, code, _, _ in cases} <= named, "--help names statuses %r:\n%s" % (named, statuses))
    with open(own_copy, "rb") as f, open(sample("opening_stock_row_problems.xls"), "rb") as g:
        check(f.read() == g.read(), "the imported workbook was written over")
    check(host.query("SELECT count(*) FROM qel_import_batch")[0][0] >= 1, "the database was written over")
    # A hint is an addition: the component's own header lines are still there.
    rc, out, err = host.run("--batch", "--type", "count", "--file", sample("stock_count_gsp.xls"))
    check("工作薄第1行第2列不是“商品编号”" in out, "component header lines changed:\n" + out)
    check(out.rstrip().endswith("该表的表头符合医药版盘点表格式，请检查医药版标志。"), "hint not last:\n" + out)


def history_and_undo(tmp):
    host = Host(tmp, "history")
    host.run("--batch", "--type", "opening", "--file", sample("opening_stock.xls"))
    host.run("--batch", "--type", "opening", "--file", sample("opening_stock.xls"), "--on-existing", "replace")
    rc, out, err = host.run("history", "--json")
    check(rc == 0, "history: %d %s" % (rc, err))
    h = json.loads(out)
    check([(b["id"], b["file"], b["sheet"], b["rows_read"], b["rows_saved"], b["superseded"], b["state"]) for b in h] ==
          [(1, "opening_stock.xls", "期初库存", 6, 6, 6, "saved"), (2, "opening_stock.xls", "期初库存", 6, 6, 0, "saved")],
          "history: %r" % h)
    check(all(len(b["sha256"]) == 64 and "/" not in b["file"] for b in h), "file identity: %r" % h)
    cases = [  # (command, exit, text)
        (["undo", "1"], 3, "第1批的记录已被第2批取代，请先撤销第2批。"),
        (["undo", "2"], 0, "已撤销第2批：删除6条记录，恢复6条被取代的记录。"),
        (["undo", "2"], 3, "第2批已经撤销，没有可撤销的记录。"),
        (["undo", "7"], 3, "没有编号为7的导入批次。"),
        (["show", "1"], 0, "BG0101"),
        (["undo", "x"], 64, ""),
    ]
    for args, code, text in cases:
        rc, out, err = host.run(*args)
        check(rc == code and text in out + err, "%s: exit %d\n%s%s" % (args, rc, out, err))
    live = host.query("SELECT count(*) FROM qel_opening_stock_current")[0][0]
    check(live == 6, "live after undo: %d" % live)

    # A later skip that left batch 1's six keys out and saved one new row: the undo of
    # batch 1 still goes through, and says which batch skipped how many for its keys.
    skipped = Host(tmp, "skipped")
    skipped.run("--batch", "--type", "opening", "--file", sample("opening_stock.xls"))
    book = xlrd.open_workbook(sample("opening_stock.xls"))
    rows = book.sheet_by_index(0)
    plus_one = os.path.join(tmp, "plus_one.csv")
    with open(plus_one, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f)
        for r in range(rows.nrows):
            values = rows.row_values(r)
            w.writerow([xlrd.xldate_as_datetime(v, book.datemode).strftime("%Y-%m-%d")
                        if r and c in (6, 8) and isinstance(v, float) else v for c, v in enumerate(values)])
        w.writerow(["NEW1", "新", "", "", "CK01", "总仓", "2024-01-08", "P1", "", 1, 1, 1])
    rc, out, err = skipped.run("--batch", "--type", "opening", "--file", plus_one, "--on-existing", "skip")
    check(rc == 4 and "跳过6条数据库中已有的记录" in out, "skip: exit %d\n%s%s" % (rc, out, err))
    rc, out, err = skipped.run("undo", "1")
    lines = out.splitlines()
    check(rc == 0 and lines[0] == "已撤销第1批：删除6条记录，恢复0条被取代的记录。" and len(lines) == 2 and
          lines[1].startswith("以后的批次曾因本批的记录跳过同键记录，这些记录没有保存，撤销本批后也不会补存：第2批（文件“plus_one.csv”，")
          and lines[1].endswith("导入）6条。"), "undo of a batch a skip relied on: exit %d\n%s%s" % (rc, out, err))

    # The commands that only read make no database at a mistyped path.
    typo = Host(tmp, "typo")
    for args in (["history"], ["show", "1"], ["gsp", "show"]):
        rc, out, err = typo.run(*args)
        check(rc == 3 and "no such database" in err and not os.path.exists(typo.path),
              "%s on a missing database: exit %d %s, made: %s" % (args, rc, err, os.path.exists(typo.path)))

    # Output that cannot be written (a full disk) is a failure, not 0 with nothing there.
    if os.path.exists("/dev/full"):
        env = dict(os.environ, LANG="zh_CN.UTF-8")
        for args in (["history"], ["history", "--json"], ["show", "1"], ["--where"], ["gsp", "show"]):
            with open("/dev/full", "w") as full:
                p = subprocess.run([BIN, *args, "--db", host.uri], stdout=full, stderr=subprocess.PIPE, text=True,
                                   env=env, timeout=60)
            check(p.returncode == 3 and "cannot write to standard output" in p.stderr,
                  "%s to a full disk: exit %d %s" % (args, p.returncode, p.stderr))

    # A file name with control characters keeps the text table at one line per batch.
    odd = os.path.join(tmp, "期初\n库存\t2.xls")
    with open(sample("opening_stock.xls"), "rb") as f, open(odd, "wb") as g:
        g.write(f.read())
    rc, out, err = host.run("--batch", "--type", "opening", "--file", odd, "--on-existing", "add")
    check(rc == 0, "odd name: exit %d %s" % (rc, err))
    rc, out, err = host.run("history")
    lines = out.splitlines()
    check(rc == 0 and len(lines) == 4 and all(l.count("\t") == 10 for l in lines),
          "history table with an odd file name:\n%s" % out)
    check(lines[-1].split("\t")[3] == "期初\\n库存\\t2.xls", "odd name shown as %r" % lines[-1])
    h = json.loads(host.run("history", "--json")[1])
    check(h[-1]["file"] == "期初\n库存\t2.xls", "--json keeps the name as it is: %r" % h[-1]["file"])

    # So do a record's cells in show: a line break (Alt+Enter in a cell), a tab, an escape
    # sequence (written in the workbook as _x001B_) and a backslash.
    cells = os.path.join(tmp, "cells.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(OPENING)
    ws.append(["Z1", "复印纸\n70g\t包_x001B_[2J\\", "", "", "W1", "仓", None, "B1", None, 1, 1, 1])
    wb.save(cells)
    rc, out, err = host.run("--batch", "--type", "opening", "--file", cells, "--on-existing", "add")
    check(rc == 0, "cells with control characters: exit %d %s" % (rc, err))
    batch = str(json.loads(host.run("history", "--json")[1])[-1]["id"])
    rc, out, err = host.run("show", batch)
    lines = out.splitlines()
    check(rc == 0 and len(lines) == 4 and lines[3].count("\t") == lines[2].count("\t") and "\x1b" not in out,
          "show with control characters in a cell:\n%r" % out)
    check(lines[3].split("\t")[3] == "复印纸\\n70g\\t包\\x1b[2J\\\\", "cell shown as %r" % lines[3])


def report_and_rejects(tmp):
    host = Host(tmp, "report")
    book = sample("opening_stock_row_problems.xls")
    src = xlrd.open_workbook(book).sheet_by_index(0)
    outputs = {}
    for ext in ("csv", "xlsx", "xls"):
        report, rejects = os.path.join(tmp, "r-%s.json" % ext), os.path.join(tmp, "rejects." + ext)
        rc, out, err = host.run("--batch", "--type", "opening", "--file", book, "--on-existing", "add",
                                "--report", report, "--rejects", rejects)
        check(rc == 4, "report run: exit %d %s" % (rc, err))
        outputs[ext] = (report, rejects, out)
    report, _, out = outputs["csv"]
    r = json.load(open(report, encoding="utf-8"))
    printed = step_lines(out, 5)
    check([p["message"] for p in r["problems"]] == printed, "report problems %r vs step 5 %r" % (r["problems"], printed))
    for p in r["problems"]:
        check(p["kind"] == "row" and p["header"] == src.cell_value(0, p["column"] - 1), "header text: %r" % p)
        cell = src.cell(p["row"] - 1, p["column"] - 1)
        if cell.ctype == xlrd.XL_CELL_TEXT:
            check(p["value"] == cell.value, "cell value: %r vs %r" % (p, cell.value))
    check(r["file"] == "opening_stock_row_problems.xls" and r["sheet"] == src.name and r["batch_id"] >= 1,
          "report identity: %r" % r)
    check(r["counts"]["rows_read"] == 7 and r["counts"]["rows_saved"] == 2 and r["counts"]["rows_discarded"] == 5,
          "report counts: %r" % r["counts"])
    check(r["error"] is None, "a run that went through reports an error: %r" % r["error"])
    bad_rows = sorted({p["row"] for p in r["problems"]})

    def expect_rows(rows, ext):
        check(rows[0][:12] == OPENING and rows[0][-1] == "原因" and rows[0][12] in ("", None),
              "%s rejects header: %r" % (ext, rows[0]))
        check(len(rows) == 1 + len(bad_rows), "%s rejects rows: %d" % (ext, len(rows)))
        for got, row in zip(rows[1:], bad_rows):
            check(str(got[0]) == src.cell_value(row - 1, 0) and any(
                p["message"] in got[-1] for p in r["problems"] if p["row"] == row), "%s reject row %d: %r" % (ext, row, got))
            # These rows were left out, not saved: no word of a saved record to replace.
            check("--on-existing replace" not in got[-1], "%s reject row %d called saved: %r" % (ext, row, got))

    raw = open(outputs["csv"][1], "rb").read()
    check(raw.startswith(b"\xef\xbb\xbf"), "csv without BOM")
    expect_rows(list(csv.reader(io.StringIO(raw[3:].decode("utf-8")))), "csv")
    ws = openpyxl.load_workbook(outputs["xlsx"][1]).active
    expect_rows([[c if c is not None else "" for c in row] for row in ws.iter_rows(values_only=True)], "xlsx")
    xs = xlrd.open_workbook(outputs["xls"][1]).sheet_by_index(0)
    expect_rows([xs.row_values(i) for i in range(xs.nrows)], "xls")
    # The original cells keep their types: a date stays a date.
    check(xs.cell(1, 6).ctype == xlrd.XL_CELL_DATE, "xls rejects: date cell became %r" % xs.cell(1, 6))

    # Each rejects file imports back without a header problem; fixed, every row goes in.
    for ext in ("csv", "xlsx", "xls"):
        rc, out, err = host.run("--batch", "--type", "opening", "--file", outputs[ext][1], "--on-existing", "add")
        # Every row of it still fails as before: nothing saved.
        check(rc == 6 and "文件格式正确。" in out, "%s rejects back: exit %d\n%s%s" % (ext, rc, out, err))
    fixed = os.path.join(tmp, "fixed.xls")
    wb = xlwt.Workbook(encoding="utf-8")
    sh = wb.add_sheet("fixed")
    for r_ in range(xs.nrows):
        for c in range(xs.ncols):
            v = xs.cell_value(r_, c)
            if r_ and c in (6, 8):
                v = "2024-01-08"
            if r_ and c in (9, 10):
                v = 1
            sh.write(r_, c, v)
    wb.save(fixed)
    rc, out, err = host.run("--batch", "--type", "opening", "--file", fixed, "--on-existing", "add")
    check(rc == 0 and "保存5行" in err, "fixed rejects: exit %d\n%s%s" % (rc, out, err))


def templates(tmp):
    host = Host(tmp, "templates")
    cases = [  # (template args, expected header, sample to fill it from, gsp flag)
        (["--type", "price", "--price-types", "2"], PRICE_2, "baseprice.xls", "off"),
        (["--type", "opening"], OPENING, "opening_stock.xls", "off"),
        (["--type", "count"], COUNT, "stock_count_standard.xls", "off"),
        (["--type", "count", "--gsp"], COUNT_GSP, "stock_count_gsp.xls", "on"),
    ]
    for n, (args, header, fill, gsp) in enumerate(cases):
        host.run("gsp", gsp)
        for ext in ("xls", "xlsx"):
            path = os.path.join(tmp, "template%d.%s" % (n, ext))
            rc, out, err = host.run("template", *args, path)
            check(rc == 0, "template %s %s: %d %s" % (args, ext, rc, err))
            if ext == "xls":
                book = xlrd.open_workbook(path, formatting_info=True)
                sh = book.sheet_by_index(0)
                check(sh.row_values(0) == header and sh.nrows == 1, "xls template %s: %r" % (args, sh.row_values(0)))
                check(sh.panes_are_frozen and sh.horz_split_pos == 1, "xls template %s: header not frozen" % args)
                widths = [sh.colinfo_map[c].width / 256 for c in range(len(header))]
                check(all(w >= len(t) * 2 for w, t in zip(widths, header)), "xls widths %r" % widths)
                notes = book.sheet_by_index(1)
                check(notes.name == "说明" and notes.col_values(1)[1:1 + len(header)] == header,
                      "xls notes %s: %r" % (args, notes.col_values(1)))
                kinds = set(notes.col_values(2)[1:1 + len(header)])
                check(any("数值" in k for k in kinds) and any("文本" in k for k in kinds), "notes kinds %r" % kinds)
                # Read back by our own reader: an empty template passes the header check.
                rc, out, err = host.run("--batch", "--type", args[1], "--file", path, "--dry-run")
                check(rc == 0 and "文件格式正确。" in out, "our reader, %s: %d\n%s%s" % (path, rc, out, err))
            else:
                wb = openpyxl.load_workbook(path)
                ws = wb.worksheets[0]
                check([c.value for c in ws[1]] == header and ws.freeze_panes == "A2",
                      "xlsx template %s: %r %r" % (args, [c.value for c in ws[1]], ws.freeze_panes))
                check(wb.worksheets[1].title == "说明", "xlsx notes sheet")
                # Filled with a sample's rows, as a clerk would, it imports cleanly.
                book = xlrd.open_workbook(sample(fill))
                src = book.sheet_by_index(0)
                for r in range(1, src.nrows):
                    ws.append([xlrd.xldate_as_datetime(c.value, book.datemode) if c.ctype == xlrd.XL_CELL_DATE
                               else c.value for c in src.row(r)])
                wb.save(path)
                rc, out, err = host.run("--batch", "--type", args[1], "--file", path)
                check(rc == 0 and "文件格式正确。" in out and "[7]" in out,
                      "filled %s: exit %d\n%s%s" % (path, rc, out, err))
    # The most price types an .xls holds, and one more: said in price types, .xlsx named.
    for n, code in ((83, 0), (84, 3)):
        path = os.path.join(tmp, "prices%d.xls" % n)
        rc, out, err = host.run("template", "--type", "price", "--price-types", str(n), path)
        check(rc == code, "template of %d price types as .xls: %d %s" % (n, rc, err))
        if code:
            check("最多容纳83个价格类型" in err and ".xlsx" in err and not os.path.exists(path),
                  "too many price types for .xls: %s" % err)
        else:
            check(xlrd.open_workbook(path).sheet_by_index(0).ncols == 256, "83 price types: not 256 columns")
    rc, out, err = host.run("template", "--type", "opening", os.path.join(tmp, "t.ods"))
    check(rc == 3, "template .ods: %d" % rc)

    # A filled-in sheet is not written over by an empty template, unless asked to.
    filled = os.path.join(tmp, "template1.xlsx")
    before = open(filled, "rb").read()
    rc, out, err = host.run("template", "--type", "opening", filled)
    check(rc == 3 and "already exists" in err and "--force" in err, "template over a file: %d %s" % (rc, err))
    check(open(filled, "rb").read() == before, "template wrote over a filled-in sheet")
    rc, out, err = host.run("--force", "template", filled, "--type", "opening")
    check(rc == 0 and openpyxl.load_workbook(filled).worksheets[0].max_row == 1,
          "template --force: %d %s" % (rc, err))


def option_order(tmp):
    """Options before the verb work as after it."""
    host = Host(tmp, "order")
    env = dict(os.environ, LANG="zh_CN.UTF-8")
    for args, want in [(["--db", host.uri, "gsp", "on"], "GSPCheck=1"), (["gsp", "--db", host.uri, "off"], "GSPCheck=0"),
                       (["--db", host.uri, "gsp", "show"], "GSPCheck=0"), (["--db", host.uri, "history", "--json"], "[]")]:
        p = subprocess.run([BIN, *args], capture_output=True, text=True, env=env, timeout=120)
        check(p.returncode == 0 and p.stdout.startswith(want), "%s: %d %s%s" % (args, p.returncode, p.stdout, p.stderr))


def unopenable_files(tmp):
    """A FIFO or a device as --file: refused at once with exit 3, not waited on for its digest."""
    host = Host(tmp, "fifo")
    host.timeout = 20
    fifo = os.path.join(tmp, "ff.csv")
    os.mkfifo(fifo)
    for path in (fifo, "/dev/zero"):
        try:
            rc, out, err = host.run("--batch", "--type", "price", "--file", path)
        except subprocess.TimeoutExpired:
            check(False, "--file %s: still running after the timeout" % path)
            continue
        check(rc == 3 and "不是文件" in err, "--file %s: exit %d %s" % (path, rc, err))


def stopping_error_in_report(tmp):
    """A run stopped by an error box carries its number, description and cell in the report."""
    host = Host(tmp, "stopped")
    book = os.path.join(tmp, "error-value.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "期初库存"
    ws.append(OPENING)
    ws.append(["G1", "甲", "", "", "W1", "一号库", None, "", "", 1, 1, 1])
    ws.append(["G2", "乙", "", "", "W1", "一号库", None, "", "", 1, 1, 1])
    ws["B3"] = "#N/A"
    ws["B3"].data_type = "e"
    wb.save(book)
    cases = [  # (file, error number, description has, row, column)
        (book, 13, "错误值（#N/A）", 3, 2),
        (os.path.join(tmp, "missing.xls"), 1004, "missing.xls", None, None),
    ]
    # The error reporter's box gives its number with the hex beside it ("-2147217873
    # (0x80040E2F)"): the report gives the number, as for the others. A trigger of the
    # host's refuses every opening-stock row.
    closed = Host(tmp, "closed")
    closed.run("gsp", "off")
    con = sqlite3.connect(closed.path)
    con.execute("CREATE TRIGGER closed BEFORE INSERT ON qel_opening_stock BEGIN SELECT RAISE(ABORT, 'closed'); END")
    con.commit()
    con.close()
    cases.append((sample("opening_stock.xls"), -2147217873, "违反数据完整性约束", 2, None, closed))
    for path, number, text, row, column, *on in cases:
        report = os.path.join(tmp, "stopped.json")
        rc, out, err = (on[0] if on else host).run("--batch", "--type", "opening", "--file", path, "--report", report)
        e = json.load(open(report, encoding="utf-8")).get("error") or {}
        check(rc == 3 and e.get("number") == number and text in e.get("description", "") and
              (e.get("row"), e.get("column")) == (row, column),
              "%s: exit %d, report error %r" % (os.path.basename(path), rc, e))


def fixed_rejects_of_saved_rows(tmp):
    """A row saved with a field left empty: its reason says so and that the fixed file needs
    --on-existing replace, which then takes the fixed row over the saved one."""
    host = Host(tmp, "price-fixed")
    book, rejects = os.path.join(tmp, "pr.csv"), os.path.join(tmp, "pr_rj.csv")
    with open(book, "w", encoding="utf-8", newline="") as f:
        f.write("商品编号,商品名称,辅助属性编号,辅助属性名称,币别编号,币别名称,零售价,零售最低价,零售最高价,备注\r\n"
                "G1,纸,,,RMB,人民币,abc,1,20,\r\n")
    rc, out, err = host.run("--batch", "--type", "price", "--file", book, "--rejects", rejects)
    check(rc == 4, "price with a dropped field: exit %d %s" % (rc, err))
    rows = list(csv.reader(io.StringIO(open(rejects, encoding="utf-8-sig").read())))
    check(len(rows) == 2 and "该字段将被舍弃" in rows[1][-1] and "该行已保存" in rows[1][-1] and
          "--on-existing replace" in rows[1][-1], "rejects reason: %r" % rows)
    with open(rejects, "w", encoding="utf-8-sig", newline="") as f:
        csv.writer(f).writerows([rows[0], [("10" if i == 6 else v) for i, v in enumerate(rows[1])]])
    rc, out, err = host.run("--batch", "--type", "price", "--file", rejects)
    check(rc == 5, "fixed rejects without replace: exit %d %s" % (rc, err))
    rc, out, err = host.run("--batch", "--type", "price", "--file", rejects, "--on-existing", "replace")
    check(rc == 0 and "已取代1条已有记录" in err, "fixed rejects with replace: exit %d %s" % (rc, err))


def count_entries_shown(tmp):
    """Two counts of one sheet told apart by their extension entries in history --json and show."""
    host = Host(tmp, "counts")
    for day in ("2024-01-31", "2024-02-29"):
        rc, out, err = host.run("--batch", "--type", "count", "--file", sample("stock_count_standard.xls"),
                                "--extend", "日期=" + day)
        check(rc == 0, "count of %s: exit %d %s" % (day, rc, err))
    h = json.loads(host.run("history", "--json")[1])
    check([json.loads(b["extension"]) for b in h] == [{"日期": "2024-01-31"}, {"日期": "2024-02-29"}],
          "history --json extensions: %r" % h)
    rc, out, err = host.run("show", "2")
    check(rc == 0 and '扩展：{"日期":"2024-02-29"}' in out, "show 2: %d %s" % (rc, out[:400]))
    host.run("--batch", "--type", "opening", "--file", sample("opening_stock.xls"))
    check(json.loads(host.run("history", "--json")[1])[-1]["extension"] is None, "an opening batch has entries")


def long_text_in_rejects(tmp):
    """A text longer than a workbook cell holds: the .xlsx and .xls rejects keep its first
    32,767 characters (the .xlsx cell was left empty before) and the reason says so; the
    .csv keeps it whole."""
    host = Host(tmp, "long")
    book = os.path.join(tmp, "long.csv")
    name = "长" * 40000
    with open(book, "w", encoding="utf-8") as f:
        f.write(",".join(OPENING) + "\nL1,%s,,,W1,仓,2024-01-08,B1,,坏,1,1\n" % name)
    note = "第2列“商品名称”的文本超过32767个字符"
    for ext in ("xlsx", "xls", "csv"):
        rejects = os.path.join(tmp, "long-rejects." + ext)
        rc, out, err = host.run("--batch", "--type", "opening", "--file", book, "--rejects", rejects)
        check(rc == 6, "long text, %s: exit %d %s" % (ext, rc, err))
        if ext == "xlsx":
            row = [c.value for c in openpyxl.load_workbook(rejects).worksheets[0][2]]
        elif ext == "xls":
            row = xlrd.open_workbook(rejects).sheet_by_index(0).row_values(1)
        else:
            row = list(csv.reader(io.StringIO(open(rejects, encoding="utf-8-sig").read())))[1]
        whole = ext == "csv"
        check(row[1] == (name if whole else name[:32767]) and (note in row[-1]) != whole,
              "long text, %s: %d characters kept, reason %r" % (ext, len(row[1] or ""), row[-1][:80]))

    # A text a cell holds, but whose _xHHHH_ sequences an .xlsx writes escaped (13 characters
    # for every 7): the .xlsx keeps a leading part and says how much; the .xls keeps it whole.
    seq = "_x0041_" * 3000
    with open(book, "w", encoding="utf-8") as f:
        f.write(",".join(OPENING) + "\nL1,%s,,,W1,仓,2024-01-08,B1,,坏,1,1\n" % seq)
    for ext in ("xlsx", "xls"):
        rejects = os.path.join(tmp, "seq-rejects." + ext)
        rc, out, err = host.run("--batch", "--type", "opening", "--file", book, "--rejects", rejects)
        if ext == "xlsx":
            row = [c.value for c in openpyxl.load_workbook(rejects).worksheets[0][2]]
            kept = row[1] or ""
            check(rc == 6 and 17000 < len(kept) < len(seq) and seq.startswith(kept) and
                  "本文件只存其前%d个" % len(kept) in row[-1], "escaped text, xlsx: %d kept, reason %r" % (len(kept), row[-1]))
        else:
            row = xlrd.open_workbook(rejects).sheet_by_index(0).row_values(1)
            check(rc == 6 and row[1] == seq and "本文件只存" not in row[-1], "escaped text, xls: %r" % row[-1])


def outputs_before_database(tmp):
    """A report or rejects file that cannot be made stops the run before the database is:
    no empty database is left behind; nor an empty report after a database that fails."""
    for option, name in (("--report", "r.json"), ("--rejects", "r.csv")):
        host = Host(tmp, "never" + option[2:])
        rc, out, err = host.run("--batch", "--file", sample("opening_stock.xls"), option,
                                os.path.join(tmp, "no-folder", name))
        check(rc == 3 and "无法写入文件" in err, "%s in no folder: exit %d %s" % (option, rc, err))
        made = [f for f in os.listdir(tmp) if f.startswith("never" + option[2:])]
        check(not made, "%s in no folder: the database was made: %r" % (option, made))
    report = os.path.join(tmp, "unreached.json")
    env = dict(os.environ, LANG="zh_CN.UTF-8")
    p = subprocess.run([BIN, "--batch", "--file", sample("opening_stock.xls"), "--report", report, "--db",
                        "postgresql://clerk@127.0.0.1:1/db"], capture_output=True, text=True, env=env, timeout=60)
    check(p.returncode == 3 and not os.path.exists(report),
          "unreachable database: exit %d, report left: %s" % (p.returncode, os.path.exists(report)))

    # A disk that fills while they are written: said, and the run fails (3), for the
    # rejects in each format and for a template.
    if os.path.exists("/dev/full"):
        for ext in ("csv", "xls", "xlsx"):
            full = os.path.join(tmp, "full." + ext)
            os.symlink("/dev/full", full)
            host = Host(tmp, "full-" + ext)
            rc, out, err = host.run("--batch", "--file", sample("opening_stock_row_problems.xls"), "--rejects", full)
            check(rc == 3 and "无法写入文件" in err, "rejects .%s on a full disk: exit %d %s" % (ext, rc, err))
            if ext != "csv":
                rc, out, err = host.run("template", "--type", "opening", "--force", full)
                check(rc == 3 and "无法写入文件" in err, "template .%s on a full disk: exit %d %s" % (ext, rc, err))

    # Stopped by Ctrl-C or a job's timeout while it reads: nothing saved, and neither file
    # is left behind empty for a script to take for the outcome.
    big = os.path.join(tmp, "long-run.csv")
    with open(big, "w", encoding="utf-8") as f:
        f.write(",".join(OPENING) + "\n")
        f.writelines("G%07d,纸,,,W1,仓,2024-01-08,B1,,1,2,3\n" % i for i in range(600000))
    for sig in (signal.SIGINT, signal.SIGTERM):
        host = Host(tmp, "stopped-by-%d" % sig)
        report, rejects = os.path.join(tmp, "signal-%d.json" % sig), os.path.join(tmp, "signal-%d.csv" % sig)
        p = subprocess.Popen([BIN, "--batch", "--file", big, "--report", report, "--rejects", rejects,
                              "--db", host.uri], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        deadline = time.time() + 30
        while not (os.path.exists(report) and os.path.exists(rejects)) and time.time() < deadline:
            time.sleep(0.01)
        time.sleep(0.2)
        p.send_signal(sig)
        p.wait(timeout=60)
        try:
            saved = host.batches()
        except sqlite3.Error:  # stopped before the database was set up
            saved = 0
        check(p.returncode == -sig and not os.path.exists(report) and not os.path.exists(rejects) and
              saved == 0, "stopped by signal %d: exit %d, report left %s, rejects left %s" %
              (sig, p.returncode, os.path.exists(report), os.path.exists(rejects)))


def rejects_beyond_xls(tmp):
    """More rejected rows than an .xls sheet holds: they go to a new .xlsx beside the .xls
    named (never over a file already there), the run saves its good rows and exits as
    the import does."""
    host = Host(tmp, "beyond")
    book = os.path.join(tmp, "many_bad.csv")
    bad = 65536  # one more than an .xls sheet holds below its header
    with open(book, "w", encoding="utf-8") as f:
        f.write(",".join(OPENING) + "\n")
        f.write("G1,纸,,,W1,仓,2024-01-08,B1,,1,1,1\nG2,纸,,,W1,仓,2024-01-08,B1,,1,1,1\n")
        f.writelines("X%d,纸,,,W1,仓,2024-01-08,B1,,坏,1,1\n" % i for i in range(bad))
    taken = os.path.join(tmp, "beyond.xlsx")
    with open(taken, "w") as f:
        f.write("the clerk's own")
    rejects, report = os.path.join(tmp, "beyond.xls"), os.path.join(tmp, "beyond.json")
    rc, out, err = host.run("--batch", "--type", "opening", "--file", book, "--rejects", rejects, "--report", report)
    beside = os.path.join(tmp, "beyond-1.xlsx")
    check(rc == 4 and "保存2行" in err, "rejects beyond .xls: exit %d\n%s" % (rc, err[-2000:]))
    check("舍弃的行共%d行" % bad in err and beside in err, "rejects beyond .xls: not told where\n%s" % err[-2000:])
    check(not os.path.exists(rejects) and open(taken).read() == "the clerk's own", "rejects beyond .xls: files")
    check(json.load(open(report, encoding="utf-8"))["rejects_file"] == beside, "report's rejects_file")
    if os.path.exists(beside):
        ws = openpyxl.load_workbook(beside, read_only=True).worksheets[0]
        rows = list(ws.iter_rows(min_row=1, max_col=1, values_only=True))
        check(len(rows) == 1 + bad and rows[1][0] == "X0" and rows[-1][0] == "X%d" % (bad - 1),
              "rejects beyond .xls: %d rows" % len(rows))


def encoding_hint(tmp):
    """A text file that is not UTF-8 is read in the locale's code page (a GBK file under a
    locale that is not Chinese as Windows-1252): when its header then fails but fits read as
    GB18030, the hint line says so; the reading itself stays the locale's."""
    host = Host(tmp, "encoding")
    host.run("gsp", "off")
    gbk = sample("stock_count_standard_gbk.csv")
    wrong_title = os.path.join(tmp, "gbk_wrong_title.csv")
    with open(gbk, "rb") as f:
        head, rest = f.read().split(b"\n", 1)
    with open(wrong_title, "wb") as f:
        f.write(head.replace("批号".encode("gb18030"), "批次".encode("gb18030")) + b"\n" + rest)
    # Windows-1252 whose high bytes are also GB18030 characters ("és" is one): it must not
    # be taken for GB18030, and stays read as Windows-1252.
    western = os.path.join(tmp, "western.csv")
    with open(western, "wb") as f:
        f.write("Désignation,Qté,Entrepôt\nA1,1,Nîmes\n".encode("cp1252"))
    read_as = "该文件不是UTF-8编码，已按本机区域设置的代码页CP1252读入，表头不符；按GB18030读入时表头符合"
    fix = "。请在中文区域设置（如LANG=zh_CN.UTF-8）下导入，或将文件另存为UTF-8编码。"
    cases = [  # (LANG, type, file, exit, hint line or None)
        ("C.UTF-8", "count", gbk, 2, read_as + "标准版盘点表格式" + fix),
        ("en_US.UTF-8", "opening", gbk, 2, read_as + "标准版盘点表格式，请检查导入类型" + fix),
        ("de_DE.ISO-8859-15", "count", gbk, 2, read_as.replace("CP1252", "ISO-8859-15") + "标准版盘点表格式" + fix),
        ("zh_CN.UTF-8", "count", gbk, 0, None),
        ("C.UTF-8", "count", wrong_title, 2, None),
        ("C.UTF-8", "count", western, 2, None),
    ]
    for n, (lang, kind, book, code, hint) in enumerate(cases):
        what = "%s %s %s" % (lang, kind, os.path.basename(book))
        report = os.path.join(tmp, "encoding%d.json" % n)
        env = dict(os.environ, LANG=lang)
        env.pop("LC_ALL", None)
        env.pop("LC_CTYPE", None)
        p = subprocess.run([BIN, "--batch", "--type", kind, "--file", book, "--report", report, "--db", host.uri,
                            "--on-existing", "add"], capture_output=True, env=env, timeout=120)
        out = p.stdout.decode("utf-8")
        check(p.returncode == code, "%s: exit %d, expected %d\n%s" % (what, p.returncode, code, out))
        with open(report, encoding="utf-8") as f:
            r = json.load(f)
        if hint:
            check(out.rstrip().endswith("\n" + hint), "%s: hint line missing\n%s" % (what, out))
            check(r["hint"] == hint, "%s: report hint %r" % (what, r["hint"]))
        else:
            check("GB18030" not in out and "GB18030" not in r["hint"], "%s: a hint where none fits\n%s" % (what, out))
        if book == western:
            got = [p["header"] for p in r["problems"]][:3]
            check(got == ["Désignation", "Qté", "Entrepôt"], "%s: not read as Windows-1252: %r" % (what, got))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        for part in (exit_codes, history_and_undo, report_and_rejects, templates, option_order, unopenable_files,
                     stopping_error_in_report, fixed_rejects_of_saved_rows,
                     count_entries_shown, rejects_beyond_xls, outputs_before_database,
                     long_text_in_rejects, encoding_hint):
            try:
                part(tmp)
            except Exception as e:  # a crash in one part still reports the others
                import traceback
                traceback.print_exc()
                check(False, "%s raised %r" % (part.__name__, e))
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("all batch outcomes as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
