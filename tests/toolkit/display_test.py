#!/usr/bin/env python3
"""A real GTK window of the toolkit on real X servers: at the display's scale (GDK_SCALE), at the
desktop's text scale (Xft.dpi), and with and without a compositor. Each case starts its own Xvfb
on a white desktop (and xcompmgr where it needs one), shows the welcome page with toolkit_show,
looks at the screen and stops everything.

  display_test.py --show EXE --skin DIR --work DIR [--pictures DIR] CASE

with scripts/ on PYTHONPATH (the harness's window driver; the tests' CMake sets it).

--pictures keeps a picture of the screen of each case there.
"""

from __future__ import annotations

import argparse
import ctypes
import ctypes.util
import json
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

from vantoria_harness.window_driver import DriverError, Xvfb, wait_until

SCREEN = "2560x1600x24"
WHITE_BLACK_LIMIT = 40  # a channel at or below this on all three is "black"


class Failure(AssertionError):
    pass


def check(condition: bool, message: str) -> None:
    if not condition:
        raise Failure(message)


class Pixels:
    """The screen as RGB rows, from ImageMagick's PPM output."""

    def __init__(self, display: str, png: Path):
        subprocess.run(["import", "-window", "root", str(png)], env={"DISPLAY": display, "PATH": "/usr/bin:/bin"},
                       check=True, timeout=30)
        data = subprocess.run(["convert", str(png), "-depth", "8", "ppm:-"], check=True, capture_output=True,
                              timeout=30).stdout
        header = data.split(b"\n", 3)
        self.width, self.height = map(int, header[1].split())
        self.rgb = header[3]

    def at(self, x: int, y: int) -> tuple[int, int, int]:
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]


def compositing_manager_runs(display: str) -> bool:
    """Whether the screen's compositing selection (_NET_WM_CM_S0) has an owner."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XGetSelectionOwner.restype = ctypes.c_ulong
    xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        return False
    try:
        return xlib.XGetSelectionOwner(connection, xlib.XInternAtom(connection, b"_NET_WM_CM_S0", 0)) != 0
    finally:
        xlib.XCloseDisplay(connection)


def band(x: int, y: int, w: int, h: int, width: int):
    """The points of a frame `width` wide around the rectangle (x, y, w, h)."""
    for yy in range(y - width, y + h + width):
        for xx in range(x - width, x + w + width):
            if x <= xx < x + w and y <= yy < y + h:
                continue
            yield xx, yy


class Session:
    def __init__(self, args, name: str):
        self.args = args
        self.work = Path(tempfile.mkdtemp(prefix=f"display-{name}-", dir=args.work))
        self.name = name
        self.xvfb = Xvfb(self.work / "xvfb.log", screen=SCREEN, extra=("-wr",))
        self.display = self.xvfb.start()
        self.processes: list[subprocess.Popen] = []

    def env(self, **extra: str) -> dict:
        env = {"PATH": "/usr/bin:/bin", "HOME": str(self.work), "DISPLAY": self.display, "GDK_BACKEND": "x11",
               "NO_AT_BRIDGE": "1", "XDG_RUNTIME_DIR": str(self.work), "ASAN_OPTIONS": "detect_leaks=0"}
        env.update(extra)
        return env

    def start_compositor(self) -> None:
        log = open(self.work / "xcompmgr.log", "wb")
        self.processes.append(subprocess.Popen(["xcompmgr"], env=self.env(), stdout=log, stderr=log,
                                               stdin=subprocess.DEVNULL))
        log.close()
        wait_until(lambda: compositing_manager_runs(self.display), 10, what="xcompmgr to take the screen")

    def set_resources(self, text: str) -> None:
        subprocess.run(["xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", text],
                       env=self.env(), check=True, timeout=10)

    def show(self, **env: str) -> dict:
        process = subprocess.Popen(
            [self.args.show, "--skin", self.args.skin, "--page", "0", "--text", "setup_name_pg1=Vantoria"],
            env=self.env(**env), stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=open(self.work / "show.log", "wb"))
        self.processes.append(process)
        line = process.stdout.readline()
        check(bool(line), f"toolkit_show reported nothing: {(self.work / 'show.log').read_text(errors='replace')}")
        report = json.loads(line)
        time.sleep(0.3)  # the X server has the frame; a compositor has painted it
        return report

    def pixels(self) -> Pixels:
        png = self.work / f"{self.name}.png"
        pixels = Pixels(self.display, png)
        if self.args.pictures:
            Path(self.args.pictures).mkdir(parents=True, exist_ok=True)
            shutil.copy(png, Path(self.args.pictures) / f"{self.name}.png")
        return pixels

    def stop(self) -> None:
        for process in reversed(self.processes):
            if process.poll() is None:
                if process.stdin:
                    process.stdin.close()
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.xvfb.stop()


def check_no_black_band(report: dict, pixels: Pixels, width: int) -> None:
    x, y = report["x"] + report["body"]["x"], report["y"] + report["body"]["y"]
    w, h = report["body"]["w"], report["body"]["h"]
    black = [(px, py) for px, py in band(x, y, w, h, width)
             if all(c <= WHITE_BLACK_LIMIT for c in pixels.at(px, py))]
    check(not black, f"{len(black)} black pixels around the body, the first at {black[:3]}")
    # The desktop shows around the body, the body itself is drawn.
    check(pixels.at(x - 2, y + h // 2) == (255, 255, 255), f"beside the body: {pixels.at(x - 2, y + h // 2)}")
    check(pixels.at(x + w // 2, y + h - 3) == (255, 255, 255) and pixels.at(x + 30, y + 30) != (255, 255, 255),
          "the body is not drawn")


def case_scale_one_without_compositor(session: Session) -> None:
    report = session.show(GDK_SCALE="1")
    check(report["scale"] == 100 and report["gdkScale"] == 1, f"scale: {report}")
    check(not report["composited"] and report["shadow"] == 0, f"no compositor, yet: {report}")
    check((report["w"], report["h"]) == (600, 400), f"window {report['w']} x {report['h']}")
    check_no_black_band(report, session.pixels(), 14)


def case_scale_two_without_compositor(session: Session) -> None:
    report = session.show(GDK_SCALE="2")
    check(report["scale"] == 200 and report["gdkScale"] == 2, f"scale: {report}")
    check((report["w"], report["h"]) == (1200, 800), f"window {report['w']} x {report['h']} device pixels")
    check_no_black_band(report, session.pixels(), 28)


def case_compositor_keeps_the_shadow(session: Session) -> None:
    session.start_compositor()
    report = session.show(GDK_SCALE="1")
    check(report["composited"] and report["shadow"] == 14, f"under a compositor: {report}")
    check((report["w"], report["h"]) == (628, 428), f"window {report['w']} x {report['h']}")
    pixels = session.pixels()
    x, y = report["x"] + report["body"]["x"], report["y"] + report["body"]["y"]
    h = report["body"]["h"]
    desktop = pixels.at(report["x"] - 20, y + h // 2)
    near = pixels.at(x - 2, y + h // 2)
    far = pixels.at(x - 13, y + h // 2)
    # The shadow darkens the desktop next to the body and fades out towards its outer edge.
    check(sum(near) < sum(far) <= sum(desktop), f"shadow: near {near}, far {far}, desktop {desktop}")
    check(sum(near) < sum(desktop) - 30, f"no shadow beside the body: {near} on {desktop}")


def case_text_scale_from_xft_dpi(session: Session) -> None:
    session.set_resources("Xft.dpi:\t120\n")
    report = session.show(GDK_SCALE="1")
    check(report["textScale"] == 125, f"Xft.dpi 120 gave a text scale of {report['textScale']}")
    check((report["w"], report["h"]) == (600, 400), f"the window changed size: {report}")


CASES = {
    "scale_one_without_compositor": case_scale_one_without_compositor,
    "scale_two_without_compositor": case_scale_two_without_compositor,
    "compositor_keeps_the_shadow": case_compositor_keeps_the_shadow,
    "text_scale_from_xft_dpi": case_text_scale_from_xft_dpi,
}


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--show", required=True)
    parser.add_argument("--skin", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--pictures")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args(argv)
    for tool in ("Xvfb", "import", "convert", "xprop", "xcompmgr"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing (scripts/install-deps.sh installs it)")
            return 1
    Path(args.work).mkdir(parents=True, exist_ok=True)
    session = Session(args, args.case)
    try:
        CASES[args.case](session)
        print(f"{args.case}: ok")
        return 0
    except (Failure, DriverError, subprocess.SubprocessError, OSError, ValueError) as error:
        traceback.print_exc()
        print(f"{args.case}: FAILED: {error}\n(work folder {session.work})")
        return 1
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
