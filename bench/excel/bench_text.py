#!/usr/bin/python3
"""Whole-process benchmark of the text reading: `xlsdump --count` on the 65,535-row opening
stock saved as Excel's "Unicode text" (UTF-16LE with its mark, tab-separated) beside the
same rows as .xlsx (make_large_xlsx.py), and as UTF-8 comma-separated text.

Goal: the Unicode text at most 1.2 times the .xlsx time.

usage: bench_text.py XLSDUMP DATA_DIR [--runs N]"""
import datetime
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from make_large_sheets import OPENING_STOCK, opening_stock  # noqa: E402


def text_rows(rows):
    yield OPENING_STOCK
    for r in range(1, rows + 1):
        out = []
        for v in opening_stock(r):
            if isinstance(v, datetime.date):
                out.append("%d/%d/%d" % (v.year, v.month, v.day))
            elif isinstance(v, float):
                out.append(repr(v) if v != int(v) else str(int(v)))
            else:
                out.append(str(v))
        yield out


def ensure(data, rows):
    xlsx = os.path.join(data, "opening_stock_%d.xlsx" % rows)
    if not os.path.exists(xlsx):
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_large_xlsx.py"), xlsx, str(rows)], check=True)
    unicode_text = os.path.join(data, "opening_stock_%d_unicode.txt" % rows)
    utf8_csv = os.path.join(data, "opening_stock_%d.csv" % rows)
    if not os.path.exists(unicode_text) or not os.path.exists(utf8_csv):
        lines = list(text_rows(rows))
        with open(unicode_text, "wb") as f:
            f.write(b"\xff\xfe" + "".join("\t".join(l) + "\r\n" for l in lines).encode("utf-16-le"))
        with open(utf8_csv, "wb") as f:
            f.write("".join(",".join(l) + "\r\n" for l in lines).encode("utf-8"))
    return xlsx, unicode_text, utf8_csv


def median_wall(cmd, runs):
    walls = []
    for _ in range(runs):
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        walls.append(time.perf_counter() - t)
    return statistics.median(walls)


def main():
    args = sys.argv[1:]
    runs = 9
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    xlsdump, data = args
    os.makedirs(data, exist_ok=True)
    xlsx, unicode_text, utf8_csv = ensure(data, 65535)
    times = {name: median_wall([xlsdump, "--count", path], runs)
             for name, path in (("xlsx", xlsx), ("unicode text", unicode_text), ("utf-8 csv", utf8_csv))}
    for name, t in times.items():
        print("%-13s %6.3f s  %4.2fx the .xlsx" % (name, t, t / times["xlsx"]))
    print("goal: Unicode text at most 1.20x the .xlsx: %s" % ("met" if times["unicode text"] <= 1.2 * times["xlsx"]
                                                            else "NOT met"))


if __name__ == "__main__":
    main()
