#!/usr/bin/python3
"""Whole-process benchmark of the .xlsx reading, side by side in one run: `xlsdump --count`
on the 65,535-row opening-stock sheet saved as .xlsx, against SheetJS (the npm package
xlsx: XLSX.readFile plus touching every cell, under node) and python3-openpyxl in
read-only mode on the same file; then the same sheet of 1,000,000 rows imported into
SQLite beside the 65,535-row import, to show that the work grows linearly.

Then the same rows as .ods: its reading on one core beside its floor (the part inflated and
one bare expat pass over content.xml, bench/floor/floor_xml_part), and on every core beside
the .xlsx reading. And at a million rows: the import on every core and on two (taskset -c
0,1), its peak memory, and the reading alone of the same rows as .xlsx, .csv and .ods.

Goals: ours at most 1/10 of SheetJS's time and 1/20 of openpyxl's; peak memory at most 4
times the sheet's uncompressed XML; the million-row import under 15 times the 65,535-row one,
on two cores at most 3.5 s and 1.5 times the all-core time, at most 300 MiB at peak; the
.csv and .ods read in no more memory than the .xlsx; the .ods read at most 1.2 times its
floor on one core, and in parallel at most twice the .xlsx read.

SheetJS is installed from bench/excel/node (package.json and its lock): run
`npm ci --prefix bench/excel/node` once; without it that column is left out.

With --ods-only, only the .ods figures. With --million-read, only the reading alone of the
million rows as .xlsx and .csv (medians of --runs, interleaved, wall and CPU time): on every
core, on two (with the most threads the process had at once) and on one; --before XLSDUMP
reads both with another build beside it, for a before and after.

usage: bench_formats.py XLSDUMP QELIMPORT DATA_DIR [--runs N] [--no-million] [--ods-only]
       bench_formats.py XLSDUMP QELIMPORT DATA_DIR --million-read [--runs N] [--before XLSDUMP]"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAKER = os.path.join(HERE, "make_large_xlsx.py")
NODE_DIR = os.path.join(HERE, "node")
OPENPYXL_ALL = """
import sys, warnings, openpyxl
warnings.filterwarnings("ignore")
book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
n = 0
for ws in book.worksheets:
    for row in ws.iter_rows(values_only=True):
        for v in row:
            if v is not None:
                n += 1
print(n)
"""


TASKSET = shutil.which("taskset")
FORMATS = os.path.join(HERE, "..", "make_large_formats.py")


def on_cores(cmd, cpus):
    return [TASKSET, "-c", cpus, *cmd] if TASKSET and cpus else cmd


def measure(cmd, env=None):
    """Wall time in seconds and max RSS in KiB of one run."""
    t = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t
    if status != 0:
        sys.exit("failed (%d): %s" % (status, " ".join(cmd)))
    return wall, usage.ru_maxrss


def ensure(path, rows):
    if not os.path.exists(path):
        subprocess.run(["/usr/bin/python3", MAKER, path, str(rows)], check=True)
    return path


def sheet_xml_bytes(path):
    with zipfile.ZipFile(path) as z:
        return sum(i.file_size for i in z.infolist() if i.filename.startswith("xl/worksheets/"))


def median_run(cmd, runs, env=None):
    walls, rss = [], 0
    for _ in range(runs):
        w, r = measure(cmd, env)
        walls.append(w)
        rss = max(rss, r)
    return statistics.median(walls), rss


def ensure_format(path, rows):
    if not os.path.exists(path):
        subprocess.run(["/usr/bin/python3", FORMATS, path, str(rows)], check=True)
    return path


def import_time(qelimport, path, runs, cpus=None):
    env = dict(os.environ, LANG="zh_CN.UTF-8")
    env.pop("LC_ALL", None)
    walls, rss = [], 0
    for _ in range(runs):
        tmp = tempfile.mkdtemp()
        try:
            w, r = measure(on_cores([qelimport, "--batch", "--type", "opening", "--file", path,
                                     "--db", "sqlite:" + os.path.join(tmp, "host.db")], cpus), env)
        finally:
            shutil.rmtree(tmp)
        walls.append(w)
        rss = max(rss, r)
    return statistics.median(walls), rss


def measure_threads(cmd):
    """As measure(), the most threads the process had at once (sampled every millisecond), and
    the CPU time (user and system) of the process and its children."""
    t = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    most = 0
    while True:
        pid, status, usage = os.wait4(p.pid, os.WNOHANG)
        if pid:
            break
        try:
            with open("/proc/%d/status" % p.pid) as f:
                for line in f:
                    if line.startswith("Threads:"):
                        most = max(most, int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.001)
    wall = time.perf_counter() - t
    if status != 0:
        sys.exit("failed (%d): %s" % (status, " ".join(cmd)))
    return wall, usage.ru_maxrss, most, usage.ru_utime + usage.ru_stime


def million_read(xlsdump, data, runs, before):
    """The 1,000,000 rows read alone (`xlsdump --count`, peak RSS of the whole process) as
    .xlsx and as .csv, on every core, on two and on one, with another build beside it when
    `before` is given; the runs interleaved, medians; the CPU time with the wall time."""
    xlsx = ensure(os.path.join(data, "opening_stock_1m.xlsx"), 1000000)
    csv = ensure_format(os.path.join(data, "opening_stock_1m.csv"), 1000000)
    builds = ([("before", before)] if before else []) + [("", xlsdump)]
    cores = [("every core", None)] + ([("two cores", "0,1"), ("one core", "0")] if TASKSET else [])
    cases = []
    for ext, path in ((".xlsx", xlsx), (".csv", csv)):
        for where, cpus in cores:
            for name, binary in builds:
                cases.append(("%s%s, %s" % (ext, " " + name if name else "", where),
                              on_cores([binary, "--count", path], cpus)))
    got = {label: [] for label, _ in cases}
    for _ in range(runs):
        for label, cmd in cases:
            got[label].append(measure_threads(cmd))
    print("1,000,000 rows read alone, medians of %d (each run's peak in brackets)" % runs)
    print("%-30s %8s %8s %10s %8s  %s" % ("", "wall (s)", "CPU (s)", "peak (MiB)", "threads", "peaks"))
    peaks = {}
    for label, _ in cases:
        r = got[label]
        peaks[label] = statistics.median(x[1] for x in r) / 1024
        print("%-30s %8.2f %8.2f %10.1f %8d  [%s]" % (
            label, statistics.median(x[0] for x in r), statistics.median(x[3] for x in r), peaks[label],
            max(x[2] for x in r), " ".join("%.0f" % (x[1] / 1024) for x in r)))
    print(".csv peak / .xlsx peak on every core: %.2f (goal at most 1)"
          % (peaks[".csv, every core"] / peaks[".xlsx, every core"]))


def ods_ratios(xlsdump, data, xlsx, runs):
    """The .ods reading on one core against its floor, and on every core against the .xlsx
    reading of the same rows; the runs interleaved so that all see the same machine, medians
    of at least 5."""
    ods = ensure_format(os.path.join(data, "opening_stock.ods"), 65535)
    floor_bin = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(xlsdump))), "bench", "floor",
                             "floor_xml_part")
    one = "0" if TASKSET else None
    cmds = {"one": on_cores([xlsdump, "--count", ods], one), "floor": on_cores([floor_bin, ods, "content.xml"], one),
            "all": [xlsdump, "--count", ods], "xlsx": [xlsdump, "--count", xlsx]}
    walls = {k: [] for k in cmds}
    for _ in range(max(runs, 5)):
        for k, cmd in cmds.items():
            walls[k].append(measure(cmd)[0])
    m = {k: statistics.median(v) for k, v in walls.items()}
    print(".ods, the same rows: one core %.2f s against its floor %.2f s (x%.2f, goal 1.2); every core %.2f s "
          "against the .xlsx %.2f s (x%.2f, goal 2)" % (m["one"], m["floor"], m["one"] / m["floor"], m["all"],
                                                      m["xlsx"], m["all"] / m["xlsx"]))
    print("  one core, each run: %s; floor: %s" % (" ".join("%.3f" % w for w in walls["one"]),
                                                   " ".join("%.3f" % w for w in walls["floor"])))


def main():
    args = sys.argv[1:]
    xlsdump, qelimport, data = args[0], args[1], args[2]
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 3
    os.makedirs(data, exist_ok=True)
    path = ensure(os.path.join(data, "opening_stock.xlsx"), 65535)
    if "--million-read" in args:
        before = args[args.index("--before") + 1] if "--before" in args else None
        million_read(xlsdump, data, runs, before)
        return
    if "--ods-only" in args:
        ods_ratios(xlsdump, data, path, runs)
        return
    xml = sheet_xml_bytes(path)
    sheetjs = None
    if shutil.which("node") and os.path.isdir(os.path.join(NODE_DIR, "node_modules", "xlsx")):
        sheetjs = ["node", os.path.join(NODE_DIR, "read_all.js"), path]

    ours, rss_ours, theirs = [], 0, {"sheetjs": [], "openpyxl": []}
    rss_theirs = {"sheetjs": 0, "openpyxl": 0}
    for _ in range(runs):  # interleaved, so that all see the same machine
        w, r = measure([xlsdump, "--count", path])
        ours.append(w)
        rss_ours = max(rss_ours, r)
        for name, cmd in (("sheetjs", sheetjs), ("openpyxl", ["/usr/bin/python3", "-c", OPENPYXL_ALL, path])):
            if cmd:
                w, r = measure(cmd)
                theirs[name].append(w)
                rss_theirs[name] = max(rss_theirs[name], r)
    ours_t = statistics.median(ours)
    print("file: %s, %d bytes, 65,535 data rows, sheet XML %d bytes" % (path, os.path.getsize(path), xml))
    print("%-44s %10s %12s" % ("", "wall (ms)", "max RSS (MB)"))
    print("%-44s %10.1f %12.1f" % ("xlsdump --count", ours_t * 1e3, rss_ours / 1024))
    for name, label, goal in (("sheetjs", "SheetJS readFile + every cell (node)", 10),
                              ("openpyxl", "openpyxl read-only + every cell", 20)):
        if not theirs[name]:
            print("%-44s %10s" % (label, "not installed"))
            continue
        t = statistics.median(theirs[name])
        print("%-44s %10.1f %12.1f   ours 1/%.1f of it (goal 1/%d)"
              % (label, t * 1e3, rss_theirs[name] / 1024, t / ours_t, goal))
    print("peak memory / sheet XML: %.2f (goal at most 4)" % (rss_ours * 1024 / xml))

    ods_ratios(xlsdump, data, path, runs)

    if "--no-million" not in args:
        big = ensure(os.path.join(data, "opening_stock_1m.xlsx"), 1000000)
        small_t, small_rss = import_time(qelimport, path, runs)
        big_t, big_rss = import_time(qelimport, big, 1)
        two_t, two_rss = import_time(qelimport, big, 1, "0,1") if TASKSET else (float("nan"), 0)
        read_t, read_rss = median_run([xlsdump, "--count", big], 1)
        print("import into SQLite: 65,535 rows %.2f s (%.0f MB), 1,000,000 rows %.2f s (%.0f MB): x%.1f "
              "for x15.3 the rows (goal under x15)" % (small_t, small_rss / 1024, big_t, big_rss / 1024, big_t / small_t))
        print("1,000,000 rows on two cores: %.2f s (goal 3.5 s), x%.2f the all-core time (goal 1.5); peak %.0f MiB "
              "on every core (goal 300)" % (two_t, two_t / big_t, big_rss / 1024))
        print("reading alone: 1,000,000 rows %.2f s, %.0f MB for %d bytes of sheet XML"
              % (read_t, read_rss / 1024, sheet_xml_bytes(big)))
        for ext in ("csv", "ods"):
            other = ensure_format(os.path.join(data, "opening_stock_1m." + ext), 1000000)
            try:
                t, rss = median_run([xlsdump, "--count", other], 1)
                print("reading alone as .%s: %.2f s, %.0f MiB (goal at most the .xlsx's %.0f)"
                      % (ext, t, rss / 1024, read_rss / 1024))
            except SystemExit as e:
                print("reading alone as .%s: not read (%s)" % (ext, e))


if __name__ == "__main__":
    main()
