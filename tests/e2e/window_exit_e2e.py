#!/usr/bin/python3
"""The window's exit status, through the command line: qelimport in a window on a display of
its own (Xvfb), driven by real input (xdotool), exits as the batch run does (0 saved whole,
4 saved with rows discarded, 5 nothing saved for duplicates, 2 stopped at the header check,
3 a step failed, or a database it cannot reach, said in the host's box) and with 1 when the
clerk left before saving; after 取消 at the duplicate
question the host says that nothing was saved and the saving step says so too. Skipped (77)
where no X server can run.

usage: window_exit_e2e.py QELIMPORT SAMPLES_DIR FIXTURES_DIR [SCREENSHOT_DIR]
"""
import os
import sqlite3
import subprocess
import sys
import tempfile
import time

from e2e_common import SKIP, check, outcome
from x_session import XSession

BIN, SAMPLES, FIXTURES = sys.argv[1:4]
SHOTS = sys.argv[4] if len(sys.argv) > 4 else None
PAUSE = 1.0  # for a dialog to take the keyboard after it appears


class Wizard:
    """One qelimport window; the wizard's buttons by their place in the form (twips / 15)."""

    def __init__(self, x, db, *args, lang=None):
        self.x = x
        self.args = args
        env = dict(x.env, LANG=lang) if lang else x.env
        self.proc = subprocess.Popen([BIN, "--db", "sqlite:" + db, *args], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.wid = x.window_of(self.proc.pid, "引入工具")
        if self.wid is None:
            self.proc.kill()
            out, err = self.proc.communicate()
            check(False, "%s: no window (%s)\n%s" % (args, self.proc.returncode, err.decode("utf-8", "replace")))
        self.height = x.geometry(self.wid)[3] if self.wid else 0
        time.sleep(PAUSE)

    def browse(self, path):
        """Browse, the path typed into the open dialog, then waits for the sheet list."""
        self.x.keys("alt+r")
        dialog = self.x.window_of(self.proc.pid, "选择引入的EXCEL文件", timeout=10)
        check(dialog is not None, "%s: no open dialog" % (self.args,))
        time.sleep(PAUSE)
        self.x.type(path)
        self.x.keys("Return")
        # The chosen sheet's name in the drop-down list: the listing is over.
        self.wait_for(lambda: self.dark(120, 136, 270, 153) > 20)

    def dark(self, x0, y0, x1, y1):
        n = self.x.dark_pixels(self.wid, x0, y0, x1, y1)
        return 1000 if n is None else n  # without xwd every wait is a pause

    def wait_for(self, condition, timeout=30):
        """Until condition() holds, a box is over the window or the window is gone."""
        deadline = time.time() + timeout
        while time.time() < deadline and self.proc.poll() is None:
            if self.x.window_of(self.proc.pid, "系统提示", timeout=0) or condition():
                break
            time.sleep(0.2)
        # The next press comes after the double-click time, as a clerk's next click would.
        time.sleep(0.5)

    def next_enabled(self):
        """Whether Next shows an enabled (black) caption."""
        top = self.height - 39
        return self.dark(226, top + 12, 345, top + 29) > 20

    def next(self, leads_to_enabled=True):
        """Next, then waits for the step it leads to: until Next is enabled again (a step
        with a result), or, for a step left with Next disabled, until its result box holds
        text below its first line (the header problems); a box over the window ends the wait."""
        before = self.x.window_image(self.wid)
        for _ in range(3):
            self.x.click(self.wid, 285, self.height - 39 + 20)
            if self.proc.poll() is not None:
                return
            # A press that came while the wizard was still busy is dropped by its input
            # gate: nothing changed, press again.
            if self.x.settle(self.wid, before, timeout=5):
                break
        if leads_to_enabled:
            self.wait_for(self.next_enabled)
        else:
            self.wait_for(lambda: self.dark(40, 100, 330, 200) > 20)

    def exit(self):
        """退出; pressed again when the wizard was too busy to take it (no box, still open)."""
        for _ in range(3):
            self.x.click(self.wid, 70, self.height - 39 + 20)
            deadline = time.time() + 5
            while time.time() < deadline:
                if self.proc.poll() is not None or self.x.window_of(self.proc.pid, "系统提示", timeout=0):
                    return
                time.sleep(0.2)

    def box(self, key, shot=None):
        """Waits for a message box of the host or the component; answers it with `key`."""
        wid = self.x.window_of(self.proc.pid, "系统提示", timeout=10)
        check(wid is not None, "%s: no message box" % (self.args,))
        if wid is None:
            self.screenshot("window-no-box")
        if wid:
            time.sleep(PAUSE)
            self.screenshot(shot)
            # Painted on the screen, not a black rectangle that only takes input.
            share = self.x.black_share(wid)
            check(share < 0.5, "%s: box not painted (%.0f%% black)" % (self.args, 100 * share))
            self.x.click(wid, 5, 5)  # the box has the keyboard, as under a desktop's window manager
            time.sleep(0.6)  # a key within the double-click time of that press would not count
            self.x.keys(key)
            time.sleep(PAUSE)
        return wid

    def screenshot(self, name):
        if SHOTS and name:
            self.x.screenshot(os.path.join(SHOTS, name + ".png"))

    def status(self):
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.screenshot("window-not-closed")
            self.proc.kill()
            self.proc.wait()
            check(False, "the window did not close")
        self.stderr = "" if self.proc.stderr.closed else self.proc.stderr.read().decode("utf-8", "replace")
        return self.proc.returncode


def batches(db):
    if not os.path.exists(db):
        return []
    con = sqlite3.connect(db)
    try:
        return con.execute("SELECT id, record_count, rows_discarded FROM qel_import_batch ORDER BY id").fetchall()
    finally:
        con.close()


def main():
    x = XSession()
    if not x.start():
        return SKIP
    try:
        with tempfile.TemporaryDirectory() as tmp:
            opening = os.path.join(SAMPLES, "opening_stock.xls")
            db = os.path.join(tmp, "host.db")
            subprocess.run([BIN, "gsp", "off", "--db", "sqlite:" + db], env=x.env, capture_output=True, check=True)

            # A database the window cannot reach: before any wizard, the host's box says why
            # (a clerk who started it from a desktop sees no standard error); Enter closes it; 3.
            p = subprocess.Popen([BIN, "--type", "opening", "--db", "postgresql://clerk@127.0.0.1:1/db"], env=x.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            box = x.window_of(p.pid, "系统提示", timeout=20)
            check(box is not None, "unreachable database: no box")
            if box:
                time.sleep(PAUSE)
                check(x.black_share(box) < 0.5, "unreachable database: box not painted")
                x.click(box, 5, 5)  # the box has the keyboard, as under a desktop's window manager
                time.sleep(0.6)
                x.keys("Return")
            try:
                _, err = p.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
                _, err = p.communicate()
                check(False, "unreachable database: Enter did not close the box")
            err = err.decode("utf-8", "replace")
            check(p.returncode == 3 and "无法连接主机数据库服务器" in err,
                  "unreachable database: exit %s\n%s" % (p.returncode, err))

            # Left at step 1, and at step 3 after a clean check: 1, nothing saved.
            w = Wizard(x, db, "--type", "opening")
            w.exit()
            check(w.status() == 1, "exit at step 1: %s" % w.proc.returncode)
            w = Wizard(x, db, "--type", "opening")
            w.browse(opening)
            w.next()
            w.exit()
            check(w.status() == 1, "exit at step 3: %s" % w.proc.returncode)
            check(batches(db) == [], "leaving saved something: %r" % batches(db))

            # Saved whole, through to 导入完成: 0.
            w = Wizard(x, db, "--type", "opening")
            w.browse(opening)
            for _ in range(3):
                w.next()
            w.screenshot("window-saved")
            w.next()
            check(w.status() == 0, "saved whole: %s %s" % (w.proc.returncode, w.stderr))
            check(batches(db) == [(1, 6, 0)], "saved: %r" % batches(db))

            # The same again, 取消 at the question: the host says nothing was saved; 5.
            w = Wizard(x, db, "--type", "opening")
            w.browse(opening)
            w.next()
            w.next()
            w.next()
            check(w.box("Escape", "window-question") is not None, "no duplicate question")
            check(w.box("Return", "window-nothing-saved") is not None, "no box saying nothing was saved")
            w.screenshot("window-after-cancel")
            w.exit()
            check(w.status() == 5, "cancelled at the question: %s %s" % (w.proc.returncode, w.stderr))
            check(batches(db) == [(1, 6, 0)], "cancel saved something: %r" % batches(db))

            # Rows discarded and the rest saved: 4.
            w = Wizard(x, os.path.join(tmp, "rows.db"), "--type", "opening")
            w.browse(os.path.join(SAMPLES, "opening_stock_row_problems.xls"))
            for _ in range(4):
                w.next()
            check(w.status() == 4, "rows discarded: %s %s" % (w.proc.returncode, w.stderr))

            # Stopped at the header check (a pharmaceutical sheet, standard edition): the
            # host's hint after Exit, then 2.
            w = Wizard(x, db, "--type", "count")
            w.browse(os.path.join(SAMPLES, "stock_count_gsp.xls"))
            w.next(leads_to_enabled=False)
            w.exit()
            w.box("Return")
            check(w.status() == 2, "header problems: %s %s" % (w.proc.returncode, w.stderr))

            # Next with no file chosen: the component's box that the file cannot be opened,
            # shown from inside the click's handler; the wizard then offers only 退出: 3.
            w = Wizard(x, os.path.join(tmp, "nofile.db"), "--type", "opening")
            w.next(leads_to_enabled=False)
            check(w.box("Return", "window-no-file") is not None, "no file chosen: no box")
            w.exit()
            check(w.status() == 3, "no file chosen: %s %s" % (w.proc.returncode, w.stderr))

            # A GBK text under a locale that is not Chinese: read as Windows-1252, the header
            # fails; after Exit the hint box says why (painted, checked by box()); then 2.
            w = Wizard(x, db, "--type", "count", lang="C.UTF-8")
            w.browse(os.path.join(SAMPLES, "stock_count_standard_gbk.csv"))
            w.next(leads_to_enabled=False)
            w.exit()
            w.box("Return", "window-encoding-hint")
            check(w.status() == 2, "GBK text under C.UTF-8: %s %s" % (w.proc.returncode, w.stderr))

            # A cell the reading cannot take: the error box, the wizard left at its waiting step; 3.
            w = Wizard(x, os.path.join(tmp, "error.db"), "--type", "opening")
            w.browse(os.path.join(FIXTURES, "initial_error_date.xls"))
            w.next()
            w.next(leads_to_enabled=False)
            w.box("Return")
            w.exit()
            check(w.status() == 3, "a failed step: %s %s" % (w.proc.returncode, w.stderr))
    finally:
        x.stop()
    return outcome("the window's exit statuses as the batch run's")


if __name__ == "__main__":
    sys.exit(main())
