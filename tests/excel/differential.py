#!/usr/bin/python3
"""Differential test: every workbook of the corpus read by xlsdump and by python3-xlrd.

Both must list the same worksheet names and, per cell, the same kind and value
(numbers exactly, dates to the second, text exactly). A difference either is fixed
or has an entry in the allow-list (file, scope, reason). A file xlrd cannot open must
open in ours or be refused with error 1004 and a description.

usage: differential.py XLSDUMP CORPUS_DIR ALLOW_LIST
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(cmd, timeout):
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return "timeout", "", ""


def parse(text):
    sheets = []
    for line in text.splitlines():
        f = line.split("\t")
        if f[0] == "sheet":
            sheets.append((f[2], {}))
        elif f[0] == "cell" and sheets:
            sheets[-1][1][(int(f[1]), int(f[2]))] = (f[3], f[4] if len(f) > 4 else "")
    return sheets


def same_value(a, b):
    if a[0] != b[0]:
        return False
    if a[0] == "number":
        return float(a[1]) == float(b[1]) or (a[1] == b[1])
    return a[1] == b[1]


def load_allow(path):
    allow = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name, scope, reason = line.split("\t", 2)
            allow[(name, scope)] = reason
    return allow


def compare(ours, theirs):
    """Differences as (scope, text); scope names, cells or cell:S:R:C."""
    diffs = []
    if [s[0] for s in ours] != [s[0] for s in theirs]:
        diffs.append(("names", "sheet names %r vs xlrd %r" % ([s[0] for s in ours][:5], [s[0] for s in theirs][:5])))
    for si, (a, b) in enumerate(zip(ours, theirs)):
        for key in sorted(set(a[1]) | set(b[1])):
            va, vb = a[1].get(key), b[1].get(key)
            if va is None or vb is None or not same_value(va, vb):
                diffs.append(("cell:%d:%d:%d" % (si + 1, key[0], key[1]), "sheet %d cell %s: ours %r xlrd %r"
                              % (si + 1, key, va, vb)))
    return diffs


def main():
    xlsdump, corpus, allow_path = sys.argv[1:4]
    allow = load_allow(allow_path)
    used = set()
    files = sorted(f for f in os.listdir(corpus) if f.lower().endswith(".xls"))
    opened = agree = allowed_files = refused_ok = 0
    failures = []
    for name in files:
        path = os.path.join(corpus, name)
        rc, out, err = run([xlsdump, path], 60)
        xrc, xout, xerr = run(["/usr/bin/python3", os.path.join(HERE, "xlrd_dump.py"), path], 300)
        if rc == 0:
            opened += 1
        elif rc != 1 or not err.startswith("1004\t") or len(err.strip()) <= 5:
            failures.append("%s: xlsdump failed badly (exit %s): %s" % (name, rc, err.strip()[:200]))
            continue
        if xrc != 0:
            # xlrd cannot read it: ours opens it or refuses it with a clear message.
            if rc == 1:
                refused_ok += 1
            continue
        if rc != 0:
            if (name, "open") in allow:
                used.add((name, "open"))
                continue
            failures.append("%s: xlrd opens it, ours refuses: %s" % (name, err.strip()))
            continue
        diffs = compare(parse(out), parse(xout))
        if not diffs:
            agree += 1
            continue
        open_diffs = []
        for scope, text in diffs:
            for key in ((name, scope), (name, "cells") if scope.startswith("cell:") else None):
                if key and key in allow:
                    used.add(key)
                    break
            else:
                open_diffs.append(text)
        if open_diffs:
            failures.append("%s: %d difference(s), e.g. %s" % (name, len(open_diffs), "; ".join(open_diffs[:3])))
        else:
            allowed_files += 1
    print("corpus files: %d" % len(files))
    print("opened by ours: %d" % opened)
    print("agreeing with xlrd exactly: %d" % agree)
    print("agreeing apart from allow-listed differences: %d" % allowed_files)
    print("not readable by either, refused with a message: %d" % refused_ok)
    for key in sorted(set(allow) - used):
        print("note: allow-list entry not needed: %s %s" % key)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
