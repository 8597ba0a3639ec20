#!/usr/bin/python3
"""Differential test across formats: every corpus workbook that LibreOffice converted to
.xlsx and .ods (converted/, made by convert_corpus.sh; converted-xlsb/ by convert_xlsb.sh
for the binary workbooks) reads, through xlsdump, the same as the workbook it came from
(an .xls, or the extension given): the same worksheet names and, per cell, the same kind and
value (numbers exactly, dates to the second, text exactly). A difference either is fixed
or has an entry in the allow-list (file, scope, reason); an entry that no longer matches
a difference fails too, so the list stays true.

usage: formats_differential.py XLSDUMP CORPUS_DIR CONVERTED_DIR ALLOW_LIST [SOURCE_EXT]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from differential import compare, load_allow, parse, run  # noqa: E402


def kind_of(a, b):
    """Two differences the converter makes in whole classes: numbers written with 15
    significant digits, and cells holding an empty text dropped. Named so that the
    allow-list can give their reason once per file."""
    if a and b and a[0] == b[0] == "number":
        x, y = float(a[1]), float(b[1])
        if abs(x - y) <= 1e-14 * max(abs(x), abs(y)):  # the same to 15 significant digits
            return "digits"
    if (a is None and b == ("text", "")) or (b is None and a == ("text", "")):
        return "empty-text"
    return None


def main():
    xlsdump, corpus, converted, allow_path = sys.argv[1:5]
    source_ext = sys.argv[5] if len(sys.argv) > 5 else ".xls"
    allow = load_allow(allow_path)
    used, failures, checked = set(), [], 0
    for name in sorted(os.listdir(converted)):
        base, ext = os.path.splitext(name)
        source = os.path.join(corpus, base + source_ext)
        if ext not in (".xlsx", ".ods") or not os.path.exists(source):
            continue
        rc_a, out_a, err_a = run([xlsdump, source], 120)
        rc_b, out_b, err_b = run([xlsdump, os.path.join(converted, name)], 120)
        checked += 1
        if rc_a != 0 or rc_b != 0:
            key = (name, "open")
            if key in allow:
                used.add(key)
            else:
                failures.append("%s: exit %s/%s %s%s" % (name, rc_a, rc_b, err_a.strip(), err_b.strip()))
            continue
        converted_cells, source_cells = parse(out_b), parse(out_a)
        for scope, text in compare(converted_cells, source_cells):
            if scope.startswith("cell:"):
                _, s, r, c = scope.split(":")
                key = (int(r), int(c))
                si = int(s) - 1
                a = converted_cells[si][1].get(key) if si < len(converted_cells) else None
                b = source_cells[si][1].get(key) if si < len(source_cells) else None
                scope = kind_of(a, b) or scope
            for key in ((name, scope), (name, "cells") if scope.startswith("cell:") else None):
                if key and key in allow:
                    used.add(key)
                    break
            else:
                failures.append("%s: [%s] %s" % (name, scope, text))
    for key in allow:
        if key not in used:
            failures.append("allow-list entry %s %s matches no difference" % key)
    for f in failures:
        print("FAIL", f)
    print("%d converted files compared with their %s: %d difference(s) outside the allow-list"
          % (checked, source_ext, len(failures)))
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
