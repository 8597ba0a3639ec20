#!/usr/bin/python3
"""The window module end to end: qelimport loads it for --screenshot and the window only,
from the path fixed at build time beside the executable; a batch run never loads Qt (nor,
on SQLite, the PostgreSQL client, which a PostgreSQL database brings in; nor, for an .xls,
the zip library, the .xlsx writer or libcrypto, which an .xlsx brings in as needed); a
module that is missing, damaged or without its entry point is reported with its path and
exit 3 before any database is touched, never as a crash; and neither the current
directory nor the library search path stands in for the module.

usage: window_module_e2e.py QELIMPORT MODULE SAMPLES_DIR
"""
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import time

from e2e_common import check, outcome

BIN, MODULE, SAMPLES = sys.argv[1:4]
REL = os.path.relpath(MODULE, os.path.dirname(BIN))  # as the build placed it


def qel(binary, args, home, cwd=None, env=None):
    e = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen", LANG="C.UTF-8")
    e.pop("XDG_DATA_HOME", None)
    e.update(env or {})
    p = subprocess.run([binary, *args], capture_output=True, env=e, cwd=cwd, timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def tree(root, module_bytes=None, module_from=None):
    """A copy of the executable under root/bin with the module's place filled as asked."""
    binary = os.path.join(root, "bin", "qelimport")
    os.makedirs(os.path.dirname(binary))
    shutil.copy2(BIN, binary)
    place = os.path.normpath(os.path.join(root, "bin", REL))
    if module_bytes is not None or module_from:
        os.makedirs(os.path.dirname(place), exist_ok=True)
        if module_from:
            shutil.copy2(module_from, place)
        else:
            with open(place, "wb") as f:
                f.write(module_bytes)
    return binary, place


def shared_object_without_entry():
    """A real shared object of the system that is not the module: the C library's libm."""
    out = subprocess.run(["ldd", BIN], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "libm.so" in line and "=>" in line:
            return line.split("=>")[1].split()[0]
    raise SystemExit("no libm in ldd output")


def loaded_objects(stderr):
    return [l for l in stderr.splitlines() if "calling init:" in l]


def no_display(tmp, opening):
    root = os.path.join(tmp, "no-display")
    os.makedirs(root)
    db = os.path.join(root, "nd.db")
    rc, out, err = qel(BIN, ["--batch", "--type", "opening", "--file", opening, "--db", "sqlite:" + db], root)
    check(rc == 0, "no display: the batch run failed: exit %d %s" % (rc, err))
    # No display named; one named that nobody serves (a free display number, no socket).
    free = next(n for n in range(90, 200) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
    for name, set_env in (("unset", {}), ("unreachable", {"DISPLAY": ":%d" % free})):
        e = dict(os.environ, HOME=root, LANG="C.UTF-8", **set_env)
        for k in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_DATA_HOME") + (("DISPLAY",) if not set_env else ()):
            e.pop(k, None)
        fresh = os.path.join(root, "w-%s.db" % name)
        p = subprocess.run([BIN, "--type", "opening", "--db", "sqlite:" + fresh], capture_output=True, env=e,
                           timeout=60)
        err = p.stderr.decode("utf-8", "replace")
        check(p.returncode == 3, "window, DISPLAY %s: exit %d (want 3) %s" % (name, p.returncode, err))
        check("needs a display" in err and "--batch" in err, "window, DISPLAY %s: message %r" % (name, err))
        check(not [f for f in os.listdir(root) if f.startswith("w-")],
              "window, DISPLAY %s: the database was made: %s" % (name, os.listdir(root)))
        # history with its output on a terminal: the text table, since no window can open.
        master, slave = pty.openpty()
        try:
            p = subprocess.run([BIN, "history", "--db", "sqlite:" + db], stdout=slave, stderr=subprocess.PIPE,
                               env=e, timeout=60)
            os.close(slave)
            text = b""
            while True:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                text += chunk
        finally:
            os.close(master)
        shown = text.decode("utf-8", "replace")
        check(p.returncode == 0 and "opening_stock.xls" in shown,
              "history on a terminal, DISPLAY %s: exit %d %r %r" % (name, p.returncode, shown, p.stderr))


def main():
    opening = os.path.join(SAMPLES, "opening_stock.xls")
    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        os.makedirs(home)

        # The built tree: the pictures come from the module; a batch run loads no Qt.
        shots = os.path.join(tmp, "shots")
        rc, out, err = qel(BIN, ["--screenshot", shots], home)
        check(rc == 0, "--screenshot: exit %d %s" % (rc, err))
        for n in ["step%d.png" % i for i in range(1, 8)] + ["step4-progress.png"]:
            path = os.path.join(shots, n)
            ok = os.path.exists(path) and open(path, "rb").read(8) == b"\x89PNG\r\n\x1a\n"
            check(ok, "--screenshot wrote no picture %s" % n)
        # A file where the folder should be: a failed run (3), as the README's table says.
        in_the_way = os.path.join(tmp, "in-the-way")
        open(in_the_way, "w").close()
        rc, out, err = qel(BIN, ["--screenshot", in_the_way], home)
        check(rc == 3 and "cannot create" in err, "--screenshot over a file: exit %d %s" % (rc, err))
        db = "sqlite:" + os.path.join(tmp, "batch.db")
        rc, out, err = qel(BIN, ["--batch", "--type", "opening", "--file", opening, "--db", db], home,
                           env={"LD_DEBUG": "files"})
        check(rc == 0, "batch: exit %d %s" % (rc, err[-2000:]))
        inits = loaded_objects(err)
        check(inits, "LD_DEBUG=files listed no objects")
        qt = [l for l in inits if "libQt" in l or os.path.basename(MODULE) in l]
        check(not qt, "a batch run loaded Qt or the window module:\n" + "\n".join(qt))
        pq = [l for l in inits if "libpq" in l or "libssl" in l or "libgnutls" in l]
        check(not pq, "a batch run on SQLite loaded the PostgreSQL client:\n" + "\n".join(pq))
        # An .xls needs neither the zip library, nor the .xlsx writer, nor libcrypto (the
        # digests of an encrypted stream); an .xlsx package brings the zip library in.
        packaged = [l for l in inits if any(n in l for n in ("libcrypto", "libzip", "libxlsxwriter"))]
        check(not packaged, "an .xls batch run loaded what only packages need:\n" + "\n".join(packaged))
        rc, out, err = qel(BIN, ["--batch", "--type", "opening", "--file", opening + "x", "--db",
                                 "sqlite:" + os.path.join(tmp, "batch-xlsx.db")], home, env={"LD_DEBUG": "files"})
        check(rc == 0, "batch of an .xlsx: exit %d %s" % (rc, err[-2000:]))
        check(any("libzip" in l for l in loaded_objects(err)), "the zip library was not loaded for an .xlsx")
        # Named, a PostgreSQL database brings libpq in.
        pg = os.environ.get("QEL_TEST_PG_URI")
        if pg:
            rc, out, err = qel(BIN, ["gsp", "show", "--db", pg], home, env={"LD_DEBUG": "files"})
            check(rc == 0 and "GSPCheck=" in out, "gsp show on PostgreSQL: exit %d %s" % (rc, err[-2000:]))
            check(any("libpq" in l for l in loaded_objects(err)), "libpq was not loaded for a PostgreSQL database")

        # The window: the module is loaded and the wizard waits for the user (offscreen, no
        # user comes); the process is ended here.
        win_home = os.path.join(tmp, "window-home")
        os.makedirs(win_home)
        env = dict(os.environ, HOME=win_home, QT_QPA_PLATFORM="offscreen", LANG="C.UTF-8")
        env.pop("XDG_DATA_HOME", None)
        err_path = os.path.join(tmp, "window.err")
        with open(err_path, "wb") as err_file:
            p = subprocess.Popen([BIN, "--type", "opening", "--db", "sqlite:" + os.path.join(tmp, "window.db")],
                                 env=env, stdout=subprocess.DEVNULL, stderr=err_file)
        module = os.path.realpath(MODULE)
        try:
            mapped = False
            for _ in range(300):
                if p.poll() is not None:
                    break
                try:
                    with open("/proc/%d/maps" % p.pid) as f:
                        mapped = module in f.read()
                except OSError:
                    pass
                if mapped:
                    break
                time.sleep(0.1)
            check(mapped, "the window did not load the module")
            time.sleep(2)
            alive = p.poll() is None
        finally:
            p.kill()
            p.wait()
        with open(err_path, "rb") as f:
            err = f.read().decode("utf-8", "replace")
        check(alive, "the window ended by itself: exit %s %s" % (p.returncode, err))

        # A tree without a usable module: the other commands still work; the window and
        # the pictures are refused cleanly, naming the module.
        broken = [
            ("missing", None, None, "is missing"),
            ("empty", b"", None, "cannot be loaded"),
            ("damaged", b"\x7fELF" + b"\0" * 60 + b"not a module", None, "cannot be loaded"),
            ("no entry", None, shared_object_without_entry(), "has no entry point"),
        ]
        for i, (name, data, copy_from, reason) in enumerate(broken):
            root = os.path.join(tmp, "tree%d" % i)
            binary, place = tree(root, data, copy_from)
            case_home = os.path.join(root, "home")
            os.makedirs(case_home)
            for args in (["--screenshot", os.path.join(root, "shots")], ["--type", "opening"]):
                rc, out, err = qel(binary, args, case_home)
                what = "%s module, %s" % (name, " ".join(args))
                check(rc == 3, "%s: exit %d (want 3) %s" % (what, rc, err))
                check(place in err and reason in err, "%s: message %r" % (what, err))
                check(not os.listdir(case_home), "%s: the database was touched: %s" % (what, os.listdir(case_home)))
                check(not os.path.exists(os.path.join(root, "shots")), "%s: pictures written" % what)
            rc, out, err = qel(binary, ["--batch", "--type", "opening", "--file", opening,
                                        "--db", "sqlite:" + os.path.join(root, "b.db")], case_home)
            check(rc == 0, "%s module: the batch run failed: exit %d %s" % (name, rc, err))

        # No display that can be opened: the window is refused with exit 3 before the database
        # is touched (Qt would abort), and the history from a terminal falls back to its text.
        no_display(tmp, opening)

        # A good module in the current directory's tree or on the library path is not taken.
        good_root = os.path.join(tmp, "good")
        _, good_place = tree(good_root, module_from=MODULE)
        binary, place = tree(os.path.join(tmp, "bare"))
        rc, out, err = qel(binary, ["--screenshot", os.path.join(tmp, "bare-shots")], home,
                           cwd=os.path.join(good_root, "bin"),
                           env={"LD_LIBRARY_PATH": os.path.dirname(good_place)})
        check(rc == 3 and place in err, "the module was looked for elsewhere: exit %d %s" % (rc, err))
    return outcome("the window module is loaded only when wanted, and refused cleanly when broken")


if __name__ == "__main__":
    sys.exit(main())
