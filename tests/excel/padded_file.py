#!/usr/bin/python3
"""A valid workbook padded with zeros to 2 GiB (a sparse copy made here) reads as the
workbook itself, and the padding is never brought into memory: the reader maps the
file and touches only the pages of the workbook stream. Both containers: a compound
file, and a bare BIFF stream (which the reader also uses in place).

usage: padded_file.py XLSDUMP FIXTURES_DIR
"""
import os
import resource
import subprocess
import sys
import tempfile

import xlwt

PAD_TO = 2 << 30
# Far above what xlsdump needs for these small books, far below the padding.
RESIDENT_LIMIT_KB = 256 << 10


def dump(xlsdump, path):
    p = subprocess.run([xlsdump, path], capture_output=True, timeout=120)
    return p.returncode, p.stdout.replace(os.fsencode(path), b"FILE"), p.stderr


def peak_kb_of_one_run(xlsdump, path):
    """Peak resident size of one xlsdump run, from a child of its own."""
    code = ("import resource, subprocess, sys\n"
            "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)\n"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run(["/usr/bin/python3", "-c", code, xlsdump, "--count", path],
                         capture_output=True, text=True, check=True, timeout=120).stdout
    return int(out.strip())


def main():
    xlsdump, fixtures = sys.argv[1:3]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        books = {}
        with open(os.path.join(fixtures, "values.xls"), "rb") as f:
            books["compound file"] = f.read()
        wb = xlwt.Workbook(encoding="utf-8")
        ws = wb.add_sheet("数据")
        ws.write(0, 0, "商品编号")
        ws.write(1, 0, 12.5)
        books["bare BIFF stream"] = wb.get_biff_data()
        for what, data in books.items():
            plain = os.path.join(tmp, "plain.xls")
            padded = os.path.join(tmp, "padded.xls")
            for path in (plain, padded):
                with open(path, "wb") as f:
                    f.write(data)
            os.truncate(padded, PAD_TO)  # sparse: the zeros take no disk
            a, b = dump(xlsdump, plain), dump(xlsdump, padded)
            if a[0] != 0 or a != b:
                failures.append("%s: the padded file reads differently: %r vs %r" % (what, a[:2], b[:2]))
            peak = peak_kb_of_one_run(xlsdump, padded)
            print("%s padded to %d MiB: peak resident %d KiB" % (what, PAD_TO >> 20, peak))
            if peak > RESIDENT_LIMIT_KB:
                failures.append("%s: %d KiB resident for a %d KiB workbook" % (what, peak, len(data) >> 10))
            os.remove(padded)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
