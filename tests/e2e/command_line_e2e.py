#!/usr/bin/python3
"""The host client's command line end to end, on either database: arguments that are no
text in the terminal's code set and database URIs carrying a password are refused with
exit 64 before anything is written; a terminal in GB18030 is read as such; an error value
in a date column stops the import with the cell named and nothing saved; and in batch mode
every message reaches standard error once.

usage: command_line_e2e.py QELIMPORT FIXTURES_DIR SAMPLES_DIR sqlite|postgres
For postgres the server named by QEL_TEST_PG_URI is used (exit 77 = skipped without it).
"""
import os
import subprocess
import sys
import tempfile
import urllib.parse
import uuid

from e2e_common import SKIP, check, open_database, outcome

BIN, FIXTURES, SAMPLES, BACKEND = sys.argv[1:5]


def qel(args, lang="zh_CN.UTF-8"):
    """Runs the client with arguments given as bytes or text; returns (exit, stdout, stderr)."""
    env = dict(os.environ, LANG=lang)
    env.pop("LC_ALL", None)
    env.pop("LC_CTYPE", None)
    argv = [a if isinstance(a, bytes) else a.encode("utf-8") for a in [BIN, *args]]
    p = subprocess.run(argv, capture_output=True, env=env, timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def batches(db):
    return db.query("SELECT id, extension FROM qel_import_batch ORDER BY id")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        db = open_database(BACKEND, tmp, "qel_cli_")
        if db is None:
            return SKIP
        count_sheet = os.path.join(SAMPLES, "stock_count_standard.xls")
        rc, out, err = qel(["gsp", "off", "--db", db.uri])
        check(rc == 0, "gsp off: %d %s" % (rc, err))
        before = batches(db)

        # Bytes that are no text in the terminal's code set: refused, naming the option.
        for lang, value in [("zh_CN.UTF-8", b"k=\xff"), ("zh_CN.UTF-8", b"\xc5\xcc=PD"),
                            ("zh_CN.GB18030", b"k=\xff")]:
            rc, out, err = qel(["--batch", "--type", "count", "--file", count_sheet, "--db", db.uri,
                                "--extend", value], lang)
            check(rc == 64, "%s %r: exit %d" % (lang, value, rc))
            check("--extend" in err and "not valid text" in err, "%s %r: message %r" % (lang, value, err))
            check(out == "", "%s %r: the wizard ran:\n%s" % (lang, value, out))
        check(batches(db) == before, "a refused argument saved something")

        # A GB18030 terminal's text arrives as the same text.
        rc, out, err = qel(["--batch", "--type", "count", "--file", count_sheet, "--db", db.uri,
                            "--extend", "盘点单号=PD-国标".encode("gb18030")], "zh_CN.GB18030")
        check(rc == 0, "GB18030 extension: exit %d %s" % (rc, err))
        after = batches(db)
        check(len(after) == len(before) + 1 and "盘点单号" in (after[-1][1] or "")
              and "PD-国标" in (after[-1][1] or ""), "GB18030 extension stored as %r" % (after[-1:],))

        # Database URIs with a password: refused before any connection, never repeated.
        secret = "s3cr3t-" + uuid.uuid4().hex[:6]
        host_uri = db.uri if BACKEND == "postgres" else "postgresql://clerk@127.0.0.1:1/host"
        scheme, rest = host_uri.split("://", 1)
        user, hostpart = rest.split("@", 1)
        sep = "&" if "?" in host_uri else "?"
        for uri in ["%s://%s:%s@%s" % (scheme, user, secret, hostpart), host_uri + sep + "password=" + secret,
                    "host=127.0.0.1 password=" + secret]:
            for args in (["--where"], ["gsp", "show"], ["--batch", "--file", count_sheet]):
                rc, out, err = qel([*args, "--db", uri])
                check(rc == 64, "%s with a password: exit %d" % (args[0], rc))
                check("PGPASSWORD" in err and "~/.pgpass" in err, "%s: no pointer to PGPASSWORD: %r" % (args[0], err))
                check(secret not in err and secret not in out, "%s: the password was repeated" % args[0])
        check(batches(db) == after, "a refused URI saved something")

        # An error value in a date column: the import stops, the cell is named once, nothing saved.
        rc, out, err = qel(["--batch", "--type", "opening", "--file",
                            os.path.join(FIXTURES, "initial_error_date.xls"), "--db", db.uri])
        described = "第3行第7列的值是错误值（#DIV/0!），无法读取。"
        check(rc == 3, "error value: exit %d" % rc)
        check(err.count(described) == 1, "error value described %d times:\n%s" % (err.count(described), err))
        check("[5]" not in out, "error value: reading went on:\n" + out)
        check(batches(db) == after, "an error value saved something")

        # A workbook that cannot be opened: the two boxes that say it print once.
        rc, out, err = qel(["--batch", "--file", os.path.join(tmp, "missing.xls"), "--db", db.uri])
        opened = "打开EXCEL文件错误，请检查文件路径与文件类型。"
        check(rc == 3 and err.count(opened) == 1, "missing file: exit %d, %d times:\n%s" % (rc, err.count(opened), err))
        check("错误号：1004" in err, "missing file: the details are gone:\n" + err)

        # A sheet the workbook does not hold: said once, and nothing saved.
        rc, out, err = qel(["--batch", "--type", "count", "--file", count_sheet, "--sheet", "没有这张表",
                            "--db", db.uri])
        missing = "qelimport: 工作簿中没有名为“没有这张表”的工作表"
        check(rc == 3 and err.count(missing) == 1, "missing sheet: exit %d:\n%s" % (rc, err))
        check(batches(db) == after, "a missing sheet saved something")

        # libpq's key=value form names a PostgreSQL database as the URI form does.
        if BACKEND == "postgres":
            u = urllib.parse.urlparse(db.uri)
            pairs = {"host": u.hostname, "port": u.port, "user": u.username, "dbname": u.path.lstrip("/")}
            keyvalue = " ".join("%s=%s" % (k, v) for k, v in pairs.items() if v)
            rc, out, err = qel(["history", "--json", "--db", keyvalue])
            check(rc == 0 and out.startswith("["), "history on %r: exit %d %s" % (keyvalue, rc, err))
        rc, out, err = qel(["history", "--db", "host=127.0.0.1 port=1 dbname=x"])
        check(rc == 3 and "无法连接主机数据库服务器" in err, "key=value to a closed port: exit %d %s" % (rc, err))

        db.drop()
    return outcome("command line as expected (%s)" % BACKEND)


if __name__ == "__main__":
    sys.exit(main())
