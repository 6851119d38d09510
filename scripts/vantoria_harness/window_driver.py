#!/usr/bin/env python3
"""Drives the real installer window from outside, as a person would: a private X server (Xvfb),
a private home, clicks with xdotool at the rectangles that the toolkit's own layout gives for the
named controls (toolkit_render --rects), screenshots with ImageMagick, and the visible page told
apart by comparing the window with the toolkit's rendering of each page.

Used by demo_drive.py, the end-to-end tests (tests/e2e), the display tests (tests/toolkit) and the
benchmarks (scripts/bench).
"""

from __future__ import annotations

import ctypes
import ctypes.util
import json
import os
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

# The installer's window in either language it speaks, as a pattern (xdotool reads window names as
# regular expressions): "Vantoria -安装程序" on a Chinese desktop, "Vantoria Setup" on any other.
WINDOW_TITLE = "Vantoria( -安装程序| Setup)"
SHADOW = 14          # the drop shadow around the 600 x 400 body; control rectangles include it
                     # (a window on a screen without a compositor has none: see Installer.shadow)
BODY = (600, 400)
SCREEN = "1280x1024x24"


class DriverError(RuntimeError):
    pass


def run(argv: list[str], env: dict | None = None, timeout: float = 30, check: bool = True) -> str:
    done = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=timeout)
    if check and done.returncode != 0:
        raise DriverError(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def wait_until(predicate, timeout: float, interval: float = 0.1, what: str = "condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise DriverError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


# --- a private home --------------------------------------------------------------------------------------

@dataclass
class IsolatedHome:
    """HOME, the XDG folders and TMPDIR in a fresh folder, and an environment that points at
    them (and at nothing of the person's own session: no Wayland, no session bus)."""

    root: Path

    @classmethod
    def create(cls, parent: Path | None = None, prefix: str = "vantoria-home-") -> "IsolatedHome":
        root = Path(tempfile.mkdtemp(prefix=prefix, dir=parent))
        home = cls(root)
        for folder in (home.home, home.data, home.config, home.cache, home.state, home.runtime, home.tmp):
            folder.mkdir(parents=True, exist_ok=True)
        home.runtime.chmod(0o700)
        return home

    @property
    def home(self) -> Path: return self.root / "home"
    @property
    def data(self) -> Path: return self.home / ".local/share"
    @property
    def config(self) -> Path: return self.home / ".config"
    @property
    def cache(self) -> Path: return self.home / ".cache"
    @property
    def state(self) -> Path: return self.home / ".local/state"
    @property
    def runtime(self) -> Path: return self.root / "runtime"
    @property
    def tmp(self) -> Path: return self.root / "tmp"
    @property
    def install_dir(self) -> Path: return self.data / "Corvandel"
    @property
    def registry_file(self) -> Path: return self.config / "winreg/HKEY_CURRENT_USER.reg"
    @property
    def desktop(self) -> Path: return self.home / "Desktop"
    @property
    def menu(self) -> Path: return self.data / "applications"

    def environment(self, display: str, language: str = "zh_CN") -> dict:
        """The installer's environment in this home. `language` is the desktop's language the window
        follows (LANGUAGE comes first): Chinese unless asked otherwise, whatever this machine's."""
        keep = ("PATH", "LANG", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
        env = {k: os.environ[k] for k in keep if k in os.environ}
        env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin")
        env.setdefault("LANG", "C.UTF-8")
        env.update({
            "LANGUAGE": language,
            "HOME": str(self.home), "XDG_DATA_HOME": str(self.data), "XDG_CONFIG_HOME": str(self.config),
            "XDG_CACHE_HOME": str(self.cache), "XDG_STATE_HOME": str(self.state),
            "XDG_RUNTIME_DIR": str(self.runtime), "TMPDIR": str(self.tmp), "DISPLAY": display,
            "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1", "GTK_USE_PORTAL": "0", "GTK_A11Y": "none",
            # No session bus here: GTK's settings (the folder chooser saves some) stay in memory.
            "GSETTINGS_BACKEND": "memory",
        })
        return env

    def remove(self) -> None:
        shutil.rmtree(self.root, ignore_errors=True)


# --- a private X server ------------------------------------------------------------------------------------

class Xvfb:
    """Xvfb on a display number it picks itself (-displayfd), so servers side by side never clash."""

    def __init__(self, log: Path, screen: str = "", extra: tuple[str, ...] = ()):
        self.log = log
        self.screen = screen or SCREEN
        self.extra = extra  # more server options, e.g. "-wr" for a white desktop
        self.process: subprocess.Popen | None = None
        self.display = ""

    def start(self, timeout: float = 15) -> str:
        read_fd, write_fd = os.pipe()
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset",
                 *self.extra],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + timeout
        with os.fdopen(read_fd, "rb", buffering=0) as pipe:
            os.set_blocking(pipe.fileno(), False)
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.stop()
                    raise DriverError(f"Xvfb did not start: {self.log.read_text(errors='replace')}")
                try:
                    chunk = pipe.read()
                except BlockingIOError:
                    chunk = None
                if chunk:
                    number += chunk
                else:
                    time.sleep(0.02)
        self.display = f":{number.decode().strip()}"
        return self.display

    def stop(self) -> None:
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None


# --- the toolkit's own layout ---------------------------------------------------------------------------------

@dataclass
class Rect:
    x: int
    y: int
    w: int
    h: int

    @property
    def centre(self) -> tuple[int, int]:
        return self.x + self.w // 2, self.y + self.h // 2


def language_folder(env: dict) -> str:
    """The skin's language folder the installer shows its texts from in this environment: the
    first of LANGUAGE (a list: its first Chinese or English entry), LC_ALL, LC_MESSAGES and LANG
    that is set decides; Chinese for "zh...", English for anything else."""
    for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
        value = env.get(name, "")
        if not value:
            continue
        if name == "LANGUAGE":
            for entry in value.split(":"):
                if entry.startswith("zh"):
                    return "lang\\zh_CN"
                if entry.startswith("en"):
                    return "lang\\en_US"
            return "lang\\en_US"
        return "lang\\zh_CN" if value.startswith("zh") else "lang\\en_US"
    return "lang\\en_US"


@dataclass
class Layout:
    """Control rectangles and page pictures from toolkit_render over the built skin tree."""

    render_tool: Path
    skin_dir: Path
    work: Path
    texts: dict = field(default_factory=lambda: {"setup_name_pg1": "Vantoria", "setup_name_pg4": "Vantoria"})
    licence: Path | None = None  # the licence page is rendered with this text when given
    language: str = "lang\\zh_CN"  # the skin's language folder, as the installer picks it (language_folder)
    _cache: dict = field(default_factory=dict)

    def _args(self, layout: str, page: int | None) -> list[str]:
        args = [str(self.render_tool), "--skin", str(self.skin_dir), "--layout", layout, "--language", self.language]
        if layout == "controls.xml":
            for name, text in self.texts.items():
                args += ["--text", f"{name}={text}"]
            if self.licence is not None and page == 4:
                args += ["--text", f"edt_shouquan={self.licence.read_text(encoding='utf-8')}"]
            if page is not None:
                args += ["--page", str(page)]
        return args

    def rect(self, name: str, page: int | None = None, layout: str = "controls.xml", ops: tuple = ()) -> Rect:
        """Where the control is shown; `ops` are toolkit_render operations applied first (what
        window code changes at run time, e.g. ("--show", "failed_actions"))."""
        key = (layout, page, name, ops)
        if key not in self._cache:
            found = json.loads(run(self._args(layout, page) + list(ops) + ["--rects", name]))
            if not found:
                raise DriverError(f"{name} is not shown on page {page} of {layout}")
            r = found[0]
            self._cache[key] = Rect(r["x"], r["y"], r["w"], r["h"])
        return self._cache[key]

    def picture(self, page: int) -> Path:
        out = self.work / f"layout-page{page}.png"
        if not out.exists():
            self.work.mkdir(parents=True, exist_ok=True)
            run(self._args("controls.xml", page) + ["--out", str(out)])
        return out


# --- the real window -------------------------------------------------------------------------------------------

@dataclass
class Geometry:
    window: str
    x: int
    y: int
    w: int
    h: int


class Screen:
    """xdotool and ImageMagick against one X display."""

    def __init__(self, display: str, shots: Path):
        self.env = dict(os.environ, DISPLAY=display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.shots = shots
        self.shots.mkdir(parents=True, exist_ok=True)
        self.count = 0

    def xdotool(self, *args: str, check: bool = True) -> str:
        return run(["xdotool", *args], env=self.env, check=check)

    def windows(self, title: str = WINDOW_TITLE) -> list[str]:
        out = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False)
        return out.split()

    def geometry(self, window: str) -> Geometry | None:
        out = run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env, check=False)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        try:
            return Geometry(window, int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))
        except (KeyError, ValueError):
            return None

    def wait_window(self, title: str = WINDOW_TITLE, timeout: float = 20) -> Geometry:
        def found():
            for w in self.windows(title):
                g = self.geometry(w)
                if g is not None and g.w > 2 * SHADOW:
                    return g
            return None
        geometry = wait_until(found, timeout, what=f'a window named "{title}"')
        time.sleep(0.3)  # let the first paint land before anything looks at it
        return self.geometry(geometry.window) or geometry

    def wait_gone(self, title: str = WINDOW_TITLE, timeout: float = 10) -> None:
        wait_until(lambda: not self.windows(title), timeout, what=f'the window "{title}" to disappear')

    def pointer(self) -> tuple[int, int] | None:
        out = run(["xdotool", "getmouselocation", "--shell"], env=self.env, check=False)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        try:
            return int(values["X"]), int(values["Y"])
        except (KeyError, ValueError):
            return None

    def click_at(self, x: int, y: int) -> None:
        # "mousemove --sync" waits for the pointer to move, which it never does when it is
        # already there: a second click on the same spot would stall.
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", str(x), str(y))
        time.sleep(0.1)  # hover first, as a hand does: buttons track the pointer
        self.xdotool("click", "1")
        time.sleep(0.15)

    def click(self, geometry: Geometry, rect: Rect) -> None:
        cx, cy = rect.centre
        self.click_at(geometry.x + cx, geometry.y + cy)

    def key(self, *keys: str) -> None:
        self.xdotool("key", "--clearmodifiers", *keys)

    def type_text(self, text: str) -> None:
        """Types text; characters outside the keyboard map go one at a time, with a pause, since
        xdotool binds each to a spare key code and the client must see that mapping first."""
        run_of_ascii = ""
        for ch in text:
            if ch.isascii():
                run_of_ascii += ch
                continue
            if run_of_ascii:
                self.xdotool("type", "--delay", "30", run_of_ascii)
                run_of_ascii = ""
            self.xdotool("type", "--delay", "150", ch)
            time.sleep(0.2)
        if run_of_ascii:
            self.xdotool("type", "--delay", "30", run_of_ascii)

    def screenshot(self, label: str) -> Path:
        self.count += 1
        out = self.shots / f"{self.count:02d}-{label}.png"
        run(["import", "-window", "root", str(out)], env=self.env)
        return out

    def window_shot(self, geometry: Geometry, out: Path) -> Path:
        run(["import", "-window", "root", "-crop", f"{geometry.w}x{geometry.h}+{geometry.x}+{geometry.y}",
             "+repage", str(out)], env=self.env)
        return out


def send_close_request(display: str, window: str) -> None:
    """Asks a window to close as a window manager does (WM_DELETE_WINDOW through WM_PROTOCOLS):
    the system close request, for pages that have no close button of their own."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise DriverError(f"cannot open display {display}")
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window)
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def body_difference(shot: Path, picture: Path, fuzz: str = "12%", shot_shadow: int = SHADOW) -> int:
    """Pixels of the 600 x 400 body that differ between a window screenshot (whose body starts
    `shot_shadow` pixels in) and a rendering."""
    crop = f"{BODY[0]}x{BODY[1]}+{SHADOW}+{SHADOW}"
    with tempfile.TemporaryDirectory() as tmp:
        a, b = Path(tmp) / "a.png", Path(tmp) / "b.png"
        run(["convert", str(shot), "-crop", f"{BODY[0]}x{BODY[1]}+{shot_shadow}+{shot_shadow}", "+repage", "-alpha",
             "off", str(a)])
        run(["convert", str(picture), "-background", "black", "-flatten", "-crop", crop, "+repage",
             "-alpha", "off", str(b)])
        out = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, str(a), str(b), "null:"],
                             capture_output=True, text=True)
        text = out.stderr.strip().split()[0] if out.stderr.strip() else ""
        try:
            return int(float(text))
        except ValueError:
            raise DriverError(f"compare failed: {out.stderr}")


def blank(shot: Path, region: Rect) -> bool:
    """True when a region of a picture has (nearly) one colour: nothing written there."""
    out = run(["convert", str(shot), "-crop", f"{region.w}x{region.h}+{region.x}+{region.y}", "+repage",
               "-colorspace", "Gray", "-format", "%[fx:standard_deviation]", "info:"])
    return float(out.strip() or 0) < 0.01


class Installer:
    """One installer window on a display: where it is, which page it shows, clicks by name."""

    def __init__(self, screen: Screen, layout: Layout):
        self.screen = screen
        self.layout = layout
        self.geometry: Geometry | None = None

    def wait_shown(self, timeout: float = 20) -> Geometry:
        self.geometry = self.screen.wait_window(WINDOW_TITLE, timeout)
        return self.geometry

    @property
    def shadow(self) -> int:
        """The drop shadow the window has on this screen: none where no compositor runs."""
        assert self.geometry is not None
        return max(0, (self.geometry.w - BODY[0]) // 2)

    def window_rect(self, name: str, page: int, ops: tuple = ()) -> Rect:
        """Where a control is in the window as this screen shows it."""
        r = self.layout.rect(name, page, ops=ops)
        return Rect(r.x - SHADOW + self.shadow, r.y - SHADOW + self.shadow, r.w, r.h)

    def click(self, name: str, page: int, ops: tuple = ()) -> None:
        assert self.geometry is not None
        self.screen.click(self.geometry, self.window_rect(name, page, ops))

    def request_close(self) -> None:
        """The system close request (what a window manager's close button sends)."""
        assert self.geometry is not None
        send_close_request(self.screen.env["DISPLAY"], self.geometry.window)

    def page_scores(self) -> dict[int, int]:
        assert self.geometry is not None
        shot = self.screen.window_shot(self.geometry, self.screen.shots / "current-window.png")
        return {page: body_difference(shot, self.layout.picture(page), shot_shadow=self.shadow) for page in range(5)}

    @staticmethod
    def recognised(scores: dict[int, int]) -> int | None:
        """The page the window shows, or None when it looks like no page clearly (not painted
        yet, covered, or between two pages)."""
        ranked = sorted(scores, key=scores.get)
        best, second = scores[ranked[0]], scores[ranked[1]]
        if best > BODY[0] * BODY[1] // 8 or best * 2 > second:
            return None
        return ranked[0]

    def visible_page(self) -> int | None:
        return self.recognised(self.page_scores())

    def wait_page(self, page: int | tuple[int, ...], timeout: float = 30) -> int:
        """Waits until the window shows `page` (or one of several); returns the page shown."""
        wanted = (page,) if isinstance(page, int) else page
        last: dict = {}

        def shown():
            nonlocal last
            last = self.page_scores()
            best = self.recognised(last)
            return best + 1 if best in wanted else 0  # page 0 must count as found
        try:
            return wait_until(shown, timeout, interval=0.3, what=f"page {page}") - 1
        except DriverError as error:
            raise DriverError(f"{error}; differing pixels per page: {last}") from None

    # The exit confirmation popup (360 x 180, with or without its drop shadow), centred over the
    # installer window.
    def find_popup(self) -> Geometry | None:
        out = self.screen.xdotool("search", "--onlyvisible", "--name", ".*", check=False)
        for w in out.split():
            g = self.screen.geometry(w)
            if g is not None and (g.w, g.h) in ((360, 180), (360 + 2 * SHADOW, 180 + 2 * SHADOW)):
                return g
        return None

    def popup(self, timeout: float = 10) -> Geometry:
        found = wait_until(self.find_popup, timeout, what="the exit confirmation popup")
        time.sleep(0.3)  # its first paint
        return found

    def click_popup(self, popup: Geometry, name: str, ops: tuple = ()) -> None:
        r = self.layout.rect(name, None, "popwnd.xml", ops)
        shadow = (popup.w - 360) // 2
        self.screen.click(popup, Rect(r.x - SHADOW + shadow, r.y - SHADOW + shadow, r.w, r.h))


# What the installer's window code changes at run time, for toolkit_render to arrange the same.

# The progress page once an installation has failed: the close cross, "重试" and "返回".
FAILED_PAGE = ("--show", "failed_close", "--show", "failed_actions")


def error_notice_ops(contact: bool) -> tuple:
    """The error notice as MessageWnd arranges it: "重试", and "联系客服" beside it when the
    profile has a service address, centred in the button row."""
    ops = ["--hide", "btn_cancel", "--show", "btn_retry",
           "--attr", "btn_retry.width=120", "--attr", "btn_retry.height=34"]
    if contact:
        ops += ["--attr", "btn_ok.width=140", "--attr", "btn_ok.height=34", "--attr", "btn_ok.margin=10,0,0,0"]
    else:
        ops += ["--hide", "btn_ok"]
    ops += ["--parent-attr", "btn_cancel.height=34", "--parent-attr", "btn_cancel.margin=0,30,0,0",
            "--append", "btn_cancel=Label:width=stretch"]
    return tuple(ops)

