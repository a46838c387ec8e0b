#!/usr/bin/env python3
"""How much later the main window shows its first rows with a large list than
with an empty one.

    bench/window_start.py [--build build/windows64] [--exe Korvan3389.exe]
                          [--korvanctl build/linux/bin/korvanctl] [--hosts 10000] [--rounds 3]

Run by hand, not by ctest. It starts its own Xvfb (white root window, so
that every dark pixel on the screen is the program's), one persistent Wine
server in a prefix of its own, and then, for each round, Korvan3389.exe once
beside an empty Remote.db and once beside one of --hosts hosts. While the
program starts the screen is read every few milliseconds and its dark
pixels are counted.

- The empty list is ready when the screen first holds 90 % of the dark
  pixels it settles at (the window, its menu, buttons and column titles).
- The full list has its first rows painted when the screen first holds the
  empty window's dark pixels plus half of what the rows add once settled.

Both are measured from the moment the program is started. The median of
the rounds' differences is the figure to compare with the 200 ms target; on
a busy machine take more rounds. The hosts'
addresses are on loopback with a closed port, so the first check ends at
once and does not hold the machine busy.
"""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# --- reading the screen through libX11 -------------------------------------

class _Funcs(ctypes.Structure):
    _fields_ = [(name, ctypes.c_void_p) for name in
                ("create_image", "destroy_image", "get_pixel", "put_pixel", "sub_image",
                 "add_pixel")]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("f", _Funcs)]


class Screen:
    ZPIXMAP = 2
    ALL_PLANES = ctypes.c_ulong(-1 & 0xFFFFFFFFFFFFFFFF)

    def __init__(self, display):
        path = ctypes.util.find_library("X11")
        if not path:
            sys.exit("window_start: libX11 is missing (Debian package libx11-6)")
        x = ctypes.CDLL(path)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(display.encode())
        if not self.display:
            sys.exit("window_start: cannot open display " + display)
        self.root = x.XDefaultRootWindow(self.display)
        self.width = x.XDisplayWidth(self.display, 0)
        self.height = x.XDisplayHeight(self.display, 0)

    def dark_pixels(self):
        """Pixels whose three colour bytes are all below 0x40."""
        image = self.x.XGetImage(self.display, self.root, 0, 0, self.width, self.height,
                                 self.ALL_PLANES, self.ZPIXMAP)
        if not image:
            return 0
        img = image.contents
        size = img.bytes_per_line * img.height
        data = ctypes.string_at(img.data, size)
        destroy = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_XImage))(img.f.destroy_image)
        destroy(image)
        # 32 bits a pixel: blue, green, red, pad. A byte translation marks
        # the dark bytes, and a dark pixel is three marked bytes in a row.
        marks = data.translate(_DARK)
        return marks.count(b"\x01\x01\x01")

    def close(self):
        self.x.XCloseDisplay(self.display)


_DARK = bytes(1 if b < 0x40 else 0 for b in range(256))


# --- the pieces -------------------------------------------------------------

def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp", "-wr"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            xvfb.kill()
            sys.exit("window_start: Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def host_document(count):
    lines = ['<?xml version="1.0" encoding="gb18030"?>', "<主机参数>", "\t<Count>%d</Count>" % count]
    for i in range(1, count + 1):
        lines += ["\t<server_txt%d>服务器 %d</server_txt%d>" % (i, i, i),
                  "\t<IP%d>127.0.%d.%d:9</IP%d>" % (i, i // 250 % 250, 1 + i % 250, i),
                  "\t<username%d>administrator</username%d>" % (i, i),
                  "\t<password%d>secret-%d</password%d>" % (i, i, i)]
    lines.append("</主机参数>")
    return "\r\n".join(lines)


def make_folder(parent, name, exe, korvanctl, hosts):
    folder = os.path.join(parent, name)
    os.mkdir(folder)
    shutil.copy(exe, folder)
    subprocess.run([korvanctl, "encode", "--out", os.path.join(folder, "Remote.db")],
                   input=host_document(hosts).encode(), check=True)
    return folder


def run_once(screen, wine_run, folder, env, settle):
    """Starts the program in `folder`; returns [(seconds, dark pixels)]."""
    samples = []
    started = time.monotonic()
    program = subprocess.Popen([wine_run, "Korvan3389.exe"], cwd=folder, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - started < settle:
            samples.append((time.monotonic() - started, screen.dark_pixels()))
            time.sleep(0.005)
    finally:
        program.send_signal(signal.SIGKILL)
        program.wait()
    # Wait for the window to go, so that the next run starts from a blank screen.
    deadline = time.monotonic() + 10
    while screen.dark_pixels() > 0 and time.monotonic() < deadline:
        time.sleep(0.05)
    return samples


def first_reaching(samples, level):
    for seconds, dark in samples:
        if dark >= level:
            return seconds
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "windows64"))
    parser.add_argument("--korvanctl", default=os.path.join(ROOT, "build", "linux", "bin", "korvanctl"))
    parser.add_argument("--exe", help="the program to start (default: the build's own)")
    parser.add_argument("--hosts", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--settle", type=float, default=4.0,
                        help="seconds each start is watched")
    args = parser.parse_args()

    wine_run = os.path.join(args.build, "wine-run")
    exe = args.exe or os.path.join(args.build, "bin", "Korvan3389.exe")
    for needed in (wine_run, exe, args.korvanctl):
        if not os.path.exists(needed):
            sys.exit("window_start: %s is missing; build the windows64 and linux presets" % needed)

    xvfb, display = start_xvfb()
    work = tempfile.mkdtemp(prefix="korvan-window-start-")
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=os.path.join(args.build, "wineprefix-bench"),
               WINEDEBUG="-all")
    screen = None
    try:
        subprocess.run(["sh", os.path.join(ROOT, "tests", "windows", "app", "setup_wine_prefix.sh"),
                        wine_run], env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        # One server for every start, kept up between them, so that no start
        # pays for bringing Wine up.
        subprocess.run(["wineserver", "-p"], env=env, check=True)
        empty = make_folder(work, "empty", exe, args.korvanctl, 0)
        full = make_folder(work, "full", exe, args.korvanctl, args.hosts)
        screen = Screen(display)
        run_once(screen, wine_run, empty, env, 2.0)  # warms the server and the caches

        empty_times, full_times = [], []
        for round_number in range(args.rounds):
            e = run_once(screen, wine_run, empty, env, args.settle)
            f = run_once(screen, wine_run, full, env, args.settle)
            e_settled = e[-1][1]
            f_settled = f[-1][1]
            t_empty = first_reaching(e, 0.9 * e_settled)
            t_full = first_reaching(f, e_settled + 0.5 * (f_settled - e_settled))
            if f_settled <= e_settled or t_empty is None or t_full is None:
                sys.exit("window_start: no rows seen (empty %d, full %d dark pixels)"
                         % (e_settled, f_settled))
            empty_times.append(t_empty)
            full_times.append(t_full)
            print("round %d: empty list ready at %4.0f ms, first rows of %d hosts at %4.0f ms"
                  % (round_number + 1, 1000 * t_empty, args.hosts, 1000 * t_full))
        e_med = statistics.median(empty_times)
        f_med = statistics.median(full_times)
        later = statistics.median(f - e for e, f in zip(empty_times, full_times))
        print("median: empty %.0f ms, %d hosts %.0f ms; first rows later by %.0f ms "
              "(median of the rounds' differences)"
              % (1000 * e_med, args.hosts, 1000 * f_med, 1000 * later))
    finally:
        if screen:
            screen.close()
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
