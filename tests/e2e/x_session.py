"""A display of a test's own: Xvfb on a free display number (-displayfd), real input through
xdotool (XTEST, as a user's mouse and keyboard), and screenshots of the screen as PNG, so that a
run can be looked at. None where no X server can run here.

A screenshot is the server's own screen memory (Xvfb -fbdir), not `xwd -root`: on a server with
more than one visual xwd builds a root dump window by window, and that dump showed a message box
over a dialog as a black rectangle although the screen held it painted (a GetImage of the root or
of the box itself gives it in full)."""
import os
import shutil
import struct
import subprocess
import tempfile
import time
import zlib


class XSession:
    def __init__(self, width=1024, height=768):
        self.width, self.height = width, height
        self.server = None
        self.env = None
        self.screen_dir = None

    def start(self):
        """Starts the server; returns False (after saying why) where none can run."""
        for tool in ("Xvfb", "xdotool"):
            if not shutil.which(tool):
                print("%s is not installed: no X server for this run" % tool)
                return False
        r, w = os.pipe()
        self.screen_dir = tempfile.TemporaryDirectory(prefix="qel-xvfb-")
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp",
             "-noreset",  # no reset between one client's end and the next one's start
             "-fbdir", self.screen_dir.name],  # the screen as an xwd file there, for screenshots
            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            print("Xvfb did not start: no X server for this run")
            self.stop()
            return False
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip(), QT_QPA_PLATFORM="xcb",
                        LANG="zh_CN.UTF-8", LANGUAGE="zh_CN")
        self.env.pop("LC_ALL", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        return True

    def stop(self):
        if self.server:
            self.server.terminate()
            self.server.wait(timeout=10)
            self.server = None
        if self.screen_dir:
            self.screen_dir.cleanup()
            self.screen_dir = None

    def xdotool(self, *args, timeout=20):
        p = subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, capture_output=True, text=True,
                           timeout=timeout)
        return p.stdout

    def window_of(self, pid, name=None, timeout=20):
        """The first visible window of process pid (named `name`, when given), waited for."""
        deadline = time.time() + timeout
        while True:
            found = self.xdotool("search", "--onlyvisible", "--pid", pid).split()
            # Compared here, not by search's --name: search matches any one of its conditions
            # unless told --all, and its --name does not match these Chinese titles at all, so
            # every window of the process (the wizard, for its box) passed for the one named.
            if name:
                found = [w for w in found if name in self.xdotool("getwindowname", w)]
            if found:
                return found[-1]
            if time.time() >= deadline:
                return None
            time.sleep(0.1)

    def geometry(self, wid):
        """(x, y, width, height) of a window on the screen."""
        out = self.xdotool("getwindowgeometry", "--shell", wid)
        v = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])

    def click(self, wid, x, y):
        """A press and release of the left button at (x, y) inside the window."""
        self.xdotool("mousemove", "--window", wid, x, y)
        time.sleep(0.05)
        self.xdotool("click", 1)

    def keys(self, *keys):
        self.xdotool("key", "--delay", 30, *keys)

    def type(self, text):
        self.xdotool("type", "--delay", 10, text)

    def window_image(self, wid):
        """The window's pixels as xwd dumps them (None where xwd is missing or the window gone)."""
        if not shutil.which("xwd"):
            return None
        p = subprocess.run(["xwd", "-id", str(wid), "-silent"], env=self.env, capture_output=True, timeout=20)
        return p.stdout if p.returncode == 0 else None

    def settle(self, wid, before, timeout=15):
        """Waits until the window looks other than `before` and then holds still (two looks
        alike 0.2 s apart); False when it still looked as before when the time was up.
        Without xwd, a pause."""
        if before is None:
            time.sleep(1.0)
            return True
        deadline = time.time() + timeout
        last = before
        while time.time() < deadline:
            time.sleep(0.2)
            now = self.window_image(wid)
            if now is None:
                return True
            if now != before and now == last:
                return True
            last = now
        return last != before

    def dark_pixels(self, wid, x0, y0, x1, y1):
        """How many near-black pixels the window has in [x0, x1) x [y0, y1): a button's
        enabled caption is black, a disabled one grey. None without xwd."""
        data = self.window_image(wid)
        if not data:
            return None
        width, height, rows = xwd_pixels(data)
        n = 0
        for y in range(max(0, y0), min(height, y1)):
            row = rows[y]
            for x in range(max(0, x0), min(width, x1)):
                r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
                if r < 90 and g < 90 and b < 90:
                    n += 1
        return n

    def screen_pixels(self):
        """Width, height and RGB rows of the whole screen, as the server holds it."""
        with open(os.path.join(self.screen_dir.name, "Xvfb_screen0"), "rb") as f:
            return xwd_pixels(f.read())

    def black_share(self, wid):
        """The share of near-black pixels in the window's place on the screen: a window
        mapped but never painted shows black there (the server's background)."""
        x0, y0, w, h = self.geometry(wid)
        width, height, rows = self.screen_pixels()
        n = total = 0
        for y in range(max(0, y0), min(height, y0 + h)):
            row = rows[y]
            for x in range(max(0, x0), min(width, x0 + w)):
                total += 1
                if row[3 * x] < 16 and row[3 * x + 1] < 16 and row[3 * x + 2] < 16:
                    n += 1
        return n / total if total else 1.0

    def screenshot(self, path):
        """The whole screen as a PNG at path."""
        write_png(path, *self.screen_pixels())
        return True


def xwd_pixels(data):
    """Width, height and RGB rows of a 24- or 32-bit ZPixmap xwd dump."""
    h = struct.unpack(">25I", data[:100])
    header_size, width, height, byte_order, bpp, bytes_per_line, ncolors = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
    pixels = data[header_size + 12 * ncolors:]
    step = bpp // 8
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        row = bytearray()
        for x in range(0, len(line), step):
            p = line[x:x + step]
            b, g, r = (p[0], p[1], p[2]) if byte_order == 0 else (p[-1], p[-2], p[-3])
            row += bytes((r, g, b))
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    raw = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
