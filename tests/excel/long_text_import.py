#!/usr/bin/python3
"""A goods name that crosses a CONTINUE record of the shared-string table, with a
surrogate pair cut by the boundary, imported in batch mode into SQLite: the saved
text is byte for byte the sheet's.

usage: long_text_import.py QELIMPORT FIXTURES_DIR
"""
import os
import sqlite3
import subprocess
import sys
import tempfile

EXPECTED = "货" + "\U0001F600" * 4200  # as fixtures/make_fixtures.py writes it


def main():
    qelimport, fixtures = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "host.db")
        env = dict(os.environ, LANG="zh_CN.UTF-8")
        env.pop("LC_ALL", None)
        p = subprocess.run([qelimport, "--batch", "--type", "opening", "--file",
                            os.path.join(fixtures, "long_text.xls"), "--db", "sqlite:" + db],
                           capture_output=True, text=True, env=env, timeout=120)
        if p.returncode != 0:
            print("import failed (exit %d):\n%s%s" % (p.returncode, p.stdout, p.stderr))
            return 1
        con = sqlite3.connect(db)
        names = [r[0] for r in con.execute("SELECT goods_name FROM qel_opening_stock")]
        con.close()
        if names != [EXPECTED]:
            got = names[0] if names else None
            print("saved %d row(s); the text is %s" % (
                len(names), "missing" if got is None else "%d characters, %d U+FFFD" % (len(got), got.count("\ufffd"))))
            return 1
    print("the long text was saved unchanged")
    return 0


if __name__ == "__main__":
    sys.exit(main())
