#!/usr/bin/python3
"""--sheet in a batch run names the worksheet as the spreadsheet's own lookup by name does:
without regard to ASCII letter case ("stock" picks "Stock"), the batch recording the
workbook's own name; a name that matches no sheet in any case is refused, nothing saved; a
workbook that does not open is refused by its own message only.

usage: sheet_choice_e2e.py QELIMPORT
"""
import os
import subprocess
import sys
import tempfile

from e2e_common import check, open_database, outcome

BIN = sys.argv[1]
OPENING = ["商品编号", "商品名称", "辅助属性编号", "辅助属性名称", "仓库编号", "仓库名称", "收入日期", "批号",
           "到期日", "结存数量", "结存金额", "结算金额/进销差额"]
MISSING = "qelimport: 工作簿中没有名为“%s”的工作表"


def main():
    with tempfile.TemporaryDirectory() as tmp:
        db = open_database("sqlite", tmp, "qel_sheet_")
        # A text file's one sheet is named after the file.
        book = os.path.join(tmp, "Stock.csv")
        with open(book, "w", encoding="utf-8") as f:
            f.write(",".join(OPENING) + "\n")
            f.write("G1,纸,,,CK01,总仓,2024-01-08,B1,,10,20,30\n")
        env = dict(os.environ, LANG="zh_CN.UTF-8")
        env.pop("LC_ALL", None)
        # (--sheet, exit status, saved under the workbook's name)
        cases = [("Stock", 0, True), ("STOCK", 0, True), ("stock", 0, True), ("Stocks", 3, False),
                 ("Ｓｔｏｃｋ", 3, False)]
        for i, (sheet, status, saved) in enumerate(cases):
            before = db.query("SELECT COUNT(*) FROM qel_import_batch")[0][0] if i else 0
            p = subprocess.run([BIN, "--batch", "--type", "opening", "--file", book, "--sheet", sheet, "--db", db.uri,
                                "--on-existing", "add"], capture_output=True, text=True, env=env, timeout=120)
            check(p.returncode == status, "--sheet %s: exit %d, not %d:\n%s" % (sheet, p.returncode, status, p.stderr))
            rows = db.query("SELECT sheet_name, record_count FROM qel_import_batch ORDER BY id")
            if saved:
                check(rows[-1] == ("Stock", 1), "--sheet %s: the batch is %r" % (sheet, rows[-1:]))
            else:
                check((MISSING % sheet) in p.stderr, "--sheet %s: not refused by name:\n%s" % (sheet, p.stderr))
                check(len(rows) == before, "--sheet %s: a batch was saved" % sheet)
        # A workbook that does not open is not said to lack the sheet: its own box says why.
        p = subprocess.run([BIN, "--batch", "--file", os.path.join(tmp, "missing.csv"), "--sheet", "Stock", "--db",
                            db.uri], capture_output=True, text=True, env=env, timeout=120)
        check(p.returncode == 3 and "错误号：1004" in p.stderr and (MISSING % "Stock") not in p.stderr,
              "missing workbook with --sheet: exit %d:\n%s" % (p.returncode, p.stderr))
    return outcome("sheets chosen by name in any ASCII case")


if __name__ == "__main__":
    sys.exit(main())
