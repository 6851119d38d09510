#!/usr/bin/env python3
"""The installer as assistive technology and the keyboard meet it: the real executable (local
profile) against the real nginx of the end-to-end tests, driven through AT-SPI (Debian's pyatspi)
on an accessibility bus of its own, under Xvfb or under weston's headless Wayland back end.

  accessibility_e2e.py --installer EXE --render-tool EXE --skin DIR --work DIR --stats-key KEY [--ca FILE] CASE

with scripts/ on PYTHONPATH (the harness package; the tests' CMake sets it).

Cases:
  x11_install      Xvfb: the keyboard (Tab, Shift+Tab, Escape in the window and in the popup),
                   then a whole installation through AT-SPI: the install button found by role
                   and name, activated through its "click" action, the progress value read while
                   the package downloads, the finish page, and the close button.
  wayland_install  weston (headless) with GDK_BACKEND=wayland: the window opens, the exit
                   confirmation is a modal dialog whose toplevel names the window as its parent
                   (checked in the Wayland protocol the installer speaks), and a whole
                   installation completes through AT-SPI.
  wayland_drag     weston's X11 back end inside Xvfb (the headless one has no pointer): a press
                   in the caption band and a move drag the window (gtk_window_begin_move_drag,
                   seen as xdg_toplevel.move in the protocol and on the screen).

Every case starts and stops what it uses: Xvfb, a session bus (which starts the accessibility bus
and its registry), weston, nginx, the installer.
"""

from __future__ import annotations

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback
from pathlib import Path

# installer_e2e lies beside this file (the script's folder is the first place Python looks).
import installer_e2e as e2e
from installer_e2e import Failure, check
from vantoria_harness import local_site
from vantoria_harness.window_driver import DriverError, wait_until

MAIN_TITLE = "Vantoria -安装程序"
POPUP_TITLE = "info"


class SessionBus:
    """A D-Bus session bus of its own. Asking it for org.a11y.Bus starts at-spi-bus-launcher,
    which starts the accessibility bus and the registry; all of them live in this process group
    and are stopped with it."""

    def __init__(self, log: Path):
        self.log = log
        self.process: subprocess.Popen | None = None
        self.address = ""

    def start(self) -> str:
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                            stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL,
                                            start_new_session=True)
        self.address = self.process.stdout.readline().decode().strip()
        if not self.address:
            raise Failure(f"the session bus did not start: {self.log.read_text(errors='replace')}")
        return self.address

    def stop(self) -> None:
        if self.process is None:
            return
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.process.wait(timeout=5)
                time.sleep(0.2)  # the launcher and the registry follow the bus
            except subprocess.TimeoutExpired:
                continue
        try:
            os.killpg(self.process.pid, signal.SIGKILL)  # whatever the bus started and left behind
        except ProcessLookupError:
            pass
        self.process = None


class Weston:
    """weston with its headless back end on a socket of its own in the run's runtime folder."""

    def __init__(self, runtime: Path, log: Path, x_display: str = ""):
        self.runtime = runtime
        self.log = log
        self.x_display = x_display  # set: weston's X11 back end in that X server, with its input
        self.socket = f"vantoria-wl-{os.getpid()}"
        self.process: subprocess.Popen | None = None

    def start(self, timeout: float = 20) -> str:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = str(self.runtime)
        backend = ["--backend=headless-backend.so"]
        if self.x_display:
            env["DISPLAY"] = self.x_display
            backend = ["--backend=x11-backend.so", "--use-pixman"]
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(
                ["weston", *backend, f"--socket={self.socket}", "--idle-time=0",
                 "--width=1280", "--height=1024", "--no-config"],
                env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL, start_new_session=True)
        wait_until(lambda: (self.runtime / self.socket).exists() or self.process.poll() is not None, timeout,
                   what="weston's socket")
        if self.process.poll() is not None:
            raise Failure(f"weston did not start: {self.log.read_text(errors='replace')}")
        return self.socket

    def stop(self) -> None:
        if self.process is None:
            return
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=5)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.process = None


class AccessibleRun(e2e.Run):
    """An end-to-end run whose installer is seen through AT-SPI. The installer runs as whoever
    runs the test, on the test's own accessibility bus: as root it installs for every user."""

    as_user = False

    def __init__(self, args, name: str, wayland: bool):
        super().__init__(args, name)
        self.wayland = wayland
        self.bus = SessionBus(self.work / "dbus.log")
        self.weston = Weston(self.home.runtime, self.work / "weston.log") if wayland else None
        self.atspi = None
        self.language = "zh_CN"  # the desktop's language the installer is run in

    def start(self, package: Path | None, package_status: int = 200, limit_rate: str = "") -> None:
        super().start(package, package_status, limit_rate)
        address = self.bus.start()
        if self.weston is not None:
            self.weston.start()
        # pyatspi connects when it is first imported, to the bus named in the environment.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        import pyatspi  # noqa: PLC0415
        from gi.repository import GLib  # noqa: PLC0415
        self.atspi = pyatspi
        self.glib = GLib
        # A client caches what it has read and keeps it up to date from the events the
        # application sends, as a screen reader does: so a state read here is only right when
        # the installer announced its change.
        pyatspi.Registry.registerEventListener(lambda event: None, "object:state-changed",
                                               "object:property-change")

    @property
    def env(self) -> dict:
        env = super().env
        for key in ("NO_AT_BRIDGE", "GTK_A11Y"):
            env.pop(key, None)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        env["LANGUAGE"] = self.language
        if self.wayland:
            env.pop("DISPLAY", None)
            env["GDK_BACKEND"] = "wayland"
            env["WAYLAND_DISPLAY"] = self.weston.socket
            env["WAYLAND_DEBUG"] = "client"  # the protocol it speaks goes to its log
        return env

    def stop(self) -> None:
        try:
            super().stop()
        finally:
            if self.weston is not None:
                self.weston.stop()
            self.bus.stop()

    # --- the accessible tree

    def application(self, process: subprocess.Popen, timeout: float = 20):
        def found():
            desktop = self.atspi.Registry.getDesktop(0)
            for app in desktop:
                try:
                    if app is not None and app.get_process_id() == process.pid:
                        return app
                except Exception:  # noqa: BLE001 - an application that went meanwhile
                    continue
            return None
        return wait_until(found, timeout, interval=0.2, what="the installer on the accessibility bus")

    def window(self, app, title: str, timeout: float = 10):
        def found():
            for child in app:
                if child is not None and child.name == title and self.showing(child):
                    return child
            return None
        return wait_until(found, timeout, interval=0.1, what=f'the window "{title}"')

    def windows(self, app) -> list[str]:
        return [child.name for child in app if child is not None and self.showing(child)]

    def pump(self) -> None:
        """Receives the events the application has sent meanwhile."""
        context = self.glib.MainContext.default()
        while context.iteration(False):
            pass

    def states(self, obj) -> set[str]:
        self.pump()
        return {self.atspi.stateToString(s) for s in obj.getState().getStates()}

    def showing(self, obj) -> bool:
        try:
            self.pump()
            return obj.getState().contains(self.atspi.STATE_SHOWING)
        except Exception:  # noqa: BLE001 - gone
            return False

    def find(self, root, role: str, name: str | None = None, showing: bool = True):
        """Every object below `root` with that role name (and name), shown ones only by default."""
        out = []

        def walk(obj):
            for child in obj:
                if child is None:
                    continue
                if child.getRoleName() == role and (name is None or child.name == name) and \
                        (not showing or self.showing(child)):
                    out.append(child)
                walk(child)
        walk(root)
        return out

    def one(self, root, role: str, name: str | None = None, timeout: float = 10):
        def found():
            hits = self.find(root, role, name)
            return hits[0] if len(hits) == 1 else None
        return wait_until(found, timeout, interval=0.1, what=f'one shown {role} "{name}"')

    def click(self, obj) -> None:
        action = obj.queryAction()
        label = f'{obj.getRoleName()} "{obj.name}"'  # read now: a click may take the object away
        names = [action.getName(i) for i in range(action.nActions)]
        check(names == ["click"], f'{label} offers {names}, not "click"')
        check(action.doAction(0), f'"click" on {label} was refused')

    def progress_value(self, frame) -> float:
        bars = self.find(frame, "progress bar", showing=False)
        check(len(bars) == 1, f"progress bars: {len(bars)}")
        value = bars[0].queryValue()
        check(value.minimumValue == 0 and value.maximumValue == 100,
              f"progress range {value.minimumValue}..{value.maximumValue}")
        return value.currentValue


# --- shared steps ------------------------------------------------------------------------------------

def open_installer(run: AccessibleRun, large_bytes: int, limit_rate: str):
    tree = e2e.make_package_tree(run.work / "package", large_bytes=large_bytes)
    run.start(local_site.make_package(tree, run.work / "package.zip"), limit_rate=limit_rate)
    process = run.launch()
    app = run.application(process)
    frame = run.window(app, MAIN_TITLE)
    check(frame.getRoleName() == "frame", f"the main window's role: {frame.getRoleName()}")
    run.wait_node("inst", 10)
    return tree, process, app, frame


def install_through_atspi(run: AccessibleRun, tree: Path, process, frame) -> None:
    """Activates the install button through its action, reads the progress value until the
    finish page shows, checks what was installed, closes through the close button's action."""
    install = run.one(frame, "push button", "立即安装")
    check({"enabled", "focusable", "sensitive", "showing"} <= run.states(install),
          f"the install button's states: {sorted(run.states(install))}")
    agreement = run.one(frame, "check box", "我已阅读并同意")
    check("checked" in run.states(agreement), "the agreement is not ticked")
    run.click(install)

    values: list[float] = []
    deadline = time.monotonic() + 90
    while not run.find(frame, "push button", "安装完成"):
        check(time.monotonic() < deadline, f"no finish page; progress values read: {values}")
        check(process.poll() is None, "the installer ended during the installation")
        value = run.progress_value(frame)
        if not values or values[-1] != value:
            values.append(value)
        time.sleep(0.05)
    final = run.progress_value(frame)
    check(any(1 < v < 50 for v in values), f"no download progress was read: {values}")
    check(final >= 97, f"the last progress value {final} (read: {values})")
    run.wait_node("succeed", 10)
    e2e.check_installed_files(tree, run.install_dir)
    check(bool(wait_until(run.marker_lines, 10, what="the product's marker")), "the product did not run")

    # The finish page's close button ends the installer without asking.
    close = run.one(frame, "push button", "关闭")
    run.click(close)
    check(run.wait_exit(process, 15) == 0, f"exit code {process.returncode}")
    e2e.check_signed_events(run.events(), [("inst", ""), ("install", "inst"), ("succeed", "install")])


def check_exit_confirmation(run: AccessibleRun, app, frame, dismiss) -> None:
    """The popup that a close request opens: a modal dialog named "info" over a window that takes
    no input meanwhile, starting on its main button; `dismiss` closes it without quitting."""
    popup = run.window(app, POPUP_TITLE)
    states = run.states(popup)
    check(popup.getRoleName() == "dialog", f"the popup's role: {popup.getRoleName()}")
    check("modal" in states, f"the popup's states: {sorted(states)}")
    check(run.find(popup, "label", "您确定要退出安装吗？"), "the popup does not read 您确定要退出安装吗？")
    ok = run.one(popup, "push button", "确定")
    if not run.wayland:  # a headless compositor has no keyboard: no window there has the focus
        wait_until(lambda: "focused" in run.states(ok), 5, what="the focus on 确定")
    install = run.one(frame, "push button", "立即安装")
    wait_until(lambda: "enabled" not in run.states(install), 5, what="the window behind the popup to take no input")
    dismiss(popup)
    wait_until(lambda: POPUP_TITLE not in run.windows(app), 5, what="the popup to close")
    wait_until(lambda: "enabled" in run.states(install), 5, what="the window to take input again")
    check("iclose" not in run.nodes(), "dismissing the popup reported iclose")


# --- the cases -------------------------------------------------------------------------------------

def case_x11_install(run: AccessibleRun) -> None:
    # About 5 s of download, so that the progress can be read on its way.
    tree, process, app, frame = open_installer(run, large_bytes=1024 * 1024, limit_rate="200k")
    run.screen.wait_window(MAIN_TITLE)
    install = run.one(frame, "push button", "立即安装")
    wait_until(lambda: "focused" in run.states(install), 10, what="the focus on the install button at start")

    # Tab and Shift+Tab walk the page in layout order.
    agreement = run.one(frame, "check box", "我已阅读并同意")
    run.screen.key("Tab")
    wait_until(lambda: "focused" in run.states(agreement), 5, what="Tab to the agreement")
    check("focused" not in run.states(install), "two controls have the focus")
    run.screen.key("Tab")
    link = run.one(frame, "link", "《用户使用许可协议》")
    wait_until(lambda: "focused" in run.states(link), 5, what="Tab to the licence link")
    run.screen.key("shift+Tab", "shift+Tab")
    wait_until(lambda: "focused" in run.states(install), 5, what="Shift+Tab back to the install button")
    run.screen.screenshot("keyboard-focus")

    # Escape is the close request: the exit confirmation, which Escape closes again.
    run.screen.key("Escape")
    check_exit_confirmation(run, app, frame, lambda popup: run.screen.key("Escape"))
    # And 取消 through its action.
    run.screen.key("Escape")
    check_exit_confirmation(run, app, frame, lambda popup: run.click(run.one(popup, "push button", "取消")))

    install_through_atspi(run, tree, process, frame)


def toplevels(log: str) -> dict[str, str]:
    """xdg_toplevel object -> its title, from a WAYLAND_DEBUG=client log."""
    titles = {}
    for m in re.finditer(r"-> (xdg_toplevel@\d+)\.set_title\(\"([^\"]*)\"\)", log):
        titles[m.group(1)] = m.group(2)
    return titles


def case_wayland_install(run: AccessibleRun) -> None:
    tree, process, app, frame = open_installer(run, large_bytes=1024 * 1024, limit_rate="200k")
    log_file = run.work / "installer.log"
    check("xdg_toplevel" in log_file.read_text(errors="replace"),
          "the installer did not open a Wayland toplevel (see installer.log)")

    # The close button before the end: the exit confirmation, a modal dialog whose Wayland
    # toplevel names the installer window as its parent, so that the compositor keeps it over
    # it (there are no global coordinates to centre it with).
    run.click(run.one(frame, "push button", "关闭"))
    run.window(app, POPUP_TITLE)
    log = log_file.read_text(errors="replace")
    titles = toplevels(log)
    by_title = {title: obj for obj, title in titles.items()}
    check(MAIN_TITLE in by_title and POPUP_TITLE in by_title, f"toplevel titles in the protocol: {titles}")
    parents = re.findall(rf"-> {re.escape(by_title[POPUP_TITLE])}\.set_parent\((xdg_toplevel@\d+)\)", log)
    check(parents and parents[-1] == by_title[MAIN_TITLE],
          f"the popup's set_parent requests: {parents}; the main window is {by_title[MAIN_TITLE]}")
    check_exit_confirmation(run, app, frame, lambda popup: run.click(run.one(popup, "push button", "取消")))

    install_through_atspi(run, tree, process, frame)


def white_box(shot: Path) -> tuple[int, int, int, int]:
    """The bounding box (left, top, right, bottom) of the white rows of a screenshot: the lower part
    of the welcome page, white across its width, as nothing else on weston's desktop is."""
    raw = subprocess.run(["convert", str(shot), "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    width = int(subprocess.run(["identify", "-format", "%w", str(shot)], capture_output=True, text=True,
                               check=True).stdout)
    white = re.finditer(rb"(?:\xff\xff\xff)+", raw)
    left = top = 1 << 30
    right = bottom = -1
    for m in white:
        start = m.start()
        if start % 3:
            continue
        pixel, count = start // 3, (m.end() - start) // 3
        if count < 500:  # the page is white across; white details of the artwork are not
            continue
        y, x = divmod(pixel, width)
        left, right = min(left, x), max(right, x + count - 1)
        top, bottom = min(top, y), max(bottom, y)
    check(right >= 0, f"no white page in {shot}")
    return left, top, right, bottom


def case_wayland_drag(run: AccessibleRun) -> None:
    """weston's headless back end has no input devices; its X11 back end, inside Xvfb, takes the
    pointer that xdotool moves there, so a real press in the caption band reaches the window."""
    display = run.xvfb.start()
    run.screen = e2e.Screen(display, run.work / "screens")
    run.weston = Weston(run.home.runtime, run.work / "weston.log", x_display=display)
    run.weston.start()
    env = run.home.environment(display)
    env.pop("DISPLAY")
    env.update({"GDK_BACKEND": "wayland", "WAYLAND_DISPLAY": run.weston.socket, "WAYLAND_DEBUG": "client"})
    log = open(run.work / "installer.log", "wb")
    process = subprocess.Popen([str(Path(run.args.installer).resolve())], env=env, cwd=run.home.home, stdin=subprocess.DEVNULL,
                               stdout=log, stderr=log, start_new_session=True)
    log.close()
    run.processes.append(process)
    log_file = run.work / "installer.log"
    wait_until(lambda: "xdg_toplevel" in log_file.read_text(errors="replace"), 20, what="the window on weston")
    time.sleep(1.5)  # its first frames
    before = white_box(run.screen.screenshot("before-drag"))
    # The white part starts 240 rows down the page (the artwork band above it).
    body_left, body_top = before[0], before[1] - 240
    # A spot of the welcome page's artwork where no control takes the mouse: the caption band.
    x, y = body_left + 450, body_top + 150
    # Towards the middle of the screen, wherever the compositor put the window.
    dx = 120 if body_left < 340 else -120
    dy = 80 if body_top < 300 else -80
    # weston's X11 back end passes on pointer motion as steps from the last position it saw, and
    # keeps its pointer inside the output: a long step into the top left corner puts both pointers
    # at the same place, and every later move lands where xdotool puts it.
    for corner in ((1279, 1023), (0, 0)):
        run.screen.xdotool("mousemove", "--sync", *map(str, corner))
        time.sleep(0.1)
    run.screen.xdotool("mousemove", "--sync", str(x), str(y))
    time.sleep(0.3)
    run.screen.screenshot("pointer-in-caption")
    run.screen.xdotool("mousedown", "1")
    time.sleep(0.3)
    for step in range(1, 9):
        run.screen.xdotool("mousemove", str(x + dx * step // 8), str(y + dy * step // 8))
        time.sleep(0.05)
    time.sleep(0.3)
    run.screen.xdotool("mouseup", "1")
    time.sleep(1.0)
    after = white_box(run.screen.screenshot("after-drag"))
    moves = re.findall(r"-> xdg_toplevel@\d+\.move\(", log_file.read_text(errors="replace"))
    check(len(moves) == 1, f"xdg_toplevel.move requests: {len(moves)}")
    check((after[0] - before[0], after[1] - before[1]) == (dx, dy),
          f"the page's white part was at {before}, after the drag at {after}; expected a move by {dx}, {dy}")
    check(process.poll() is None, "the installer ended")


def case_x11_english(run: AccessibleRun) -> None:
    """A desktop in English: the window's name and what a screen reader is told of every control
    and of the exit confirmation are English, and the installation reports the same events."""
    run.language = "en_US"
    tree = e2e.make_package_tree(run.work / "package")
    run.start(local_site.make_package(tree, run.work / "package.zip"))
    process = run.launch()
    app = run.application(process)
    frame = run.window(app, "Vantoria Setup")
    install = run.one(frame, "push button", "Install now")
    run.one(frame, "check box", "I have read and agree to the\u00a0")
    run.one(frame, "link", "Licence Agreement")
    run.one(frame, "push button", "Custom")
    run.one(frame, "push button", "Close")
    check(not run.find(frame, "push button", "立即安装"), "a Chinese name on an English desktop")
    run.wait_node("inst", 10)

    run.click(run.one(frame, "push button", "Close"))
    popup = run.window(app, POPUP_TITLE)
    check(run.find(popup, "label", "Are you sure you want to quit Setup?"), "the popup's question is not in English")
    run.one(popup, "push button", "OK")
    run.click(run.one(popup, "push button", "Cancel"))
    wait_until(lambda: POPUP_TITLE not in run.windows(app), 5, what="the popup to close")

    run.click(install)
    wait_until(lambda: run.find(frame, "push button", "Finish"), 90, what="the finish page's Finish button")
    run.wait_node("succeed", 10)
    e2e.check_installed_files(tree, run.install_dir)
    run.click(run.one(frame, "push button", "Close"))
    check(run.wait_exit(process, 15) == 0, f"exit code {process.returncode}")
    e2e.check_signed_events(run.events(), [("inst", ""), ("install", "inst"), ("succeed", "install")])


CASES = {
    "x11_install": (case_x11_install, False),
    "x11_english": (case_x11_english, False),
    "wayland_install": (case_wayland_install, True),
    "wayland_drag": (case_wayland_drag, True),
}


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser()
    e2e.add_run_arguments(parser)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args(argv)

    tools = ["Xvfb", "xdotool", "import", "dbus-daemon", "zip", local_site.NGINX]
    case, wayland = CASES[args.case]
    if wayland:
        tools.append("weston")
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"missing tool: {tool} (scripts/install-deps.sh installs it)", file=sys.stderr)
            return 1
    run = AccessibleRun(args, args.case, wayland)
    try:
        case(run)
    except (Failure, DriverError, local_site.SiteError, subprocess.SubprocessError, OSError, KeyError,
            ImportError) as error:
        print(f"FAILED {args.case}: {error}\n", file=sys.stderr)
        traceback.print_exc()
        print(run.diagnostics(), file=sys.stderr)
        return 1
    finally:
        run.stop()
    print(f"passed {args.case}")
    if not args.keep:
        run.remove()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
