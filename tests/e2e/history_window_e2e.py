#!/usr/bin/python3
"""qelimport history on a display, through the command line: run from a terminal it opens
the window of the batches (newest first), and 撤销 takes the selected batch back by real
input (Xvfb, xdotool), asking first, by the same rules as `qelimport undo`: a batch whose
records a later batch superseded is refused, 否 (the default) changes nothing, the later batch goes
and the records it superseded are live again. Batches undone or saved by another process meanwhile
are what an undo acts on, and the list shows them after an undo and when the window comes back. Run by a script (its output no terminal) the
same command prints the text table. Skipped (77) where no X server can run.

usage: history_window_e2e.py QELIMPORT SAMPLES_DIR [SCREENSHOT_DIR]
"""
import json
import os
import pty
import sqlite3
import subprocess
import sys
import tempfile
import time

from e2e_common import SKIP, check, outcome
from x_session import XSession

BIN, SAMPLES = sys.argv[1:3]
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None
PAUSE = 1.0


def main():
    x = XSession()
    if not x.start():
        return SKIP
    try:
        with tempfile.TemporaryDirectory() as tmp:
            db = os.path.join(tmp, "host.db")
            uri = "sqlite:" + db

            def qel(*args):
                p = subprocess.run([BIN, *args, "--db", uri], env=x.env, capture_output=True, text=True, timeout=60)
                return p.returncode, p.stdout, p.stderr

            def states():
                return [(b["id"], b["state"]) for b in json.loads(qel("history", "--json")[1])]

            def live():
                con = sqlite3.connect(db)
                try:
                    return con.execute("SELECT batch_id, count(*) FROM qel_opening_stock_current GROUP BY 1").fetchall()
                finally:
                    con.close()

            opening = os.path.join(SAMPLES, "opening_stock.xls")
            qel("--batch", "--type", "opening", "--file", opening)
            qel("--batch", "--type", "opening", "--file", opening, "--on-existing", "replace")
            check(states() == [(1, "saved"), (2, "saved")] and live() == [(2, 6)], "set-up: %r %r" % (states(), live()))

            # A script gets the table, display or not.
            rc, out, err = qel("history")
            check(rc == 0 and out.startswith("id\ttime\ttype") and len(out.splitlines()) == 3, "text: %d %r" % (rc, out))

            # From a terminal: the window.
            master, slave = pty.openpty()
            proc = subprocess.Popen([BIN, "history", "--db", uri], env=x.env, stdin=slave, stdout=slave,
                                    stderr=subprocess.PIPE)
            os.close(slave)
            wid = x.window_of(proc.pid, "导入历史")
            check(wid is not None, "no history window")
            if wid is None:
                proc.kill()
                proc.wait()
                return outcome("")
            time.sleep(PAUSE)
            x.click(wid, 300, 60)  # the first row: the newest batch, 2
            time.sleep(0.6)
            shot = lambda name: SHOTS and x.screenshot(os.path.join(SHOTS, name + ".png"))
            shot("history-window")

            def box(*keys, name=None):
                b = x.window_of(proc.pid, "系统提示", timeout=10)
                check(b is not None, "no box for %s" % (keys,))
                if b:
                    time.sleep(PAUSE)
                    # Painted on the screen, not a black rectangle that only takes input.
                    check(x.black_share(b) < 0.5, "box for %s not painted (%.0f%% black)" % (keys, 100 * x.black_share(b)))
                    if name:
                        shot(name)
                    x.click(b, 5, 5)
                    time.sleep(0.6)  # a key within the double-click time of that press would not count
                    x.keys(*keys)
                    time.sleep(PAUSE)

            # The older batch: refused, as undo refuses it; nothing changes.
            x.keys("Down", "alt+u")
            box("alt+y", name="history-ask-1")
            box("Return", name="history-refused")
            check(states() == [(1, "saved"), (2, "saved")] and live() == [(2, 6)], "refused: %r %r" % (states(), live()))

            # The newer one, 取消 first: nothing changes; then 撤销: batch 1's records are live again.
            x.click(wid, 300, 60)
            time.sleep(0.6)
            x.keys("Up", "alt+u")
            box("Return", name="history-ask-2")  # 否, the default
            check(states() == [(1, "saved"), (2, "saved")], "否 took a batch back: %r" % states())
            x.keys("alt+u")
            box("alt+y")
            box("Return", name="history-undone")
            shot("history-after-undo")
            check(states() == [(1, "saved"), (2, "undone")] and live() == [(1, 6)], "undone: %r %r" % (states(), live()))

            # Another process changes the database while the window shows the list: batch 1
            # undone there and batch 3 saved. 撤销 on batch 1 as listed (still 已保存) acts on
            # the database as it is: the command's refusal, no question; the list is read
            # again, so batch 1 shows undone and 撤销 stays disabled for it.
            check(qel("undo", "1")[0] == 0, "undo 1 from another process")
            qel("--batch", "--type", "opening", "--file", opening)
            check(states() == [(1, "undone"), (2, "undone"), (3, "saved")], "changed elsewhere: %r" % states())
            x.click(wid, 300, 60)
            time.sleep(0.6)
            x.keys("Down", "alt+u")  # the second row as listed: batch 1
            box("Return", name="history-undone-elsewhere")
            x.keys("alt+u")
            check(x.window_of(proc.pid, "系统提示", timeout=3) is None,
                  "撤销 of a batch undone elsewhere asked again (the list not read again)")
            check(states() == [(1, "undone"), (2, "undone"), (3, "saved")], "after the refusal: %r" % states())

            # A batch saved elsewhere while another window has the focus is listed when the
            # window comes back: the first row is then batch 4, and it is that one taken back.
            other = subprocess.Popen(["xlogo"], env=x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                # xlogo sets no _NET_WM_PID: found by its class instead.
                logo = None
                for _ in range(100):
                    found = x.xdotool("search", "--onlyvisible", "--class", "xlogo").split()
                    if found:
                        logo = found[0]
                        break
                    time.sleep(0.1)
                check(logo is not None, "no other window to take the focus")
                if logo:
                    x.xdotool("windowfocus", "--sync", logo)
                    time.sleep(0.5)
                qel("--batch", "--type", "opening", "--file", opening, "--on-existing", "add")
                x.xdotool("windowfocus", "--sync", wid)
                time.sleep(PAUSE)
                shot("history-back")
                x.click(wid, 300, 60)
                time.sleep(0.6)
                x.keys("alt+u")
                box("alt+y")
                box("Return")
                check(states() == [(1, "undone"), (2, "undone"), (3, "saved"), (4, "undone")],
                      "the list was not read again when the window came back: %r" % states())
            finally:
                other.kill()
                other.wait()

            x.keys("alt+c")
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                check(False, "the history window did not close")
            os.close(master)
            check(proc.returncode == 0, "history window exit %s %s" % (proc.returncode, proc.stderr.read()))
    finally:
        x.stop()
    return outcome("the history window takes batches back as undo does")


if __name__ == "__main__":
    sys.exit(main())
