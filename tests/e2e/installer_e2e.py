#!/usr/bin/env python3
"""End-to-end tests of the installer: the real executable built with the local profile, in its
own Xvfb, against a real nginx on 127.0.0.1:47443 with the test authority, in a fresh HOME. The
window is driven with xdotool at the rectangles the toolkit's own layout gives for each named
control (toolkit_render --rects); which page shows is told by comparing the window with the
toolkit's rendering of every page.

  installer_e2e.py --installer EXE --render-tool EXE --skin DIR --work DIR --stats-key KEY
                   [--ca FILE] [--signing-key FILE] CASE

with scripts/ on PYTHONPATH (the harness package; the tests' CMake sets it). Packages are signed
with the local signing key (the build's VANTORIA_LOCAL_SIGNING_KEY), whose public half the local
profile carries; the statistics events' signatures are checked with KEY, the build's
VANTORIA_STATS_SIGNING_KEY.

Each case starts and stops everything it uses; on failure it prints the nginx logs, the
installer's output and where its screenshots are.
"""

from __future__ import annotations

import argparse
import configparser
import json
import os
import pwd
import re
import secrets
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import zipfile
from pathlib import Path

from vantoria_harness import local_site
from vantoria_harness.local_site import Site, StatsEvent
from vantoria_harness.window_driver import (FAILED_PAGE, DriverError, Geometry, Installer, IsolatedHome, Layout,
                                            Screen, Xvfb, blank, body_difference, error_notice_ops, wait_until)

REPO = Path(__file__).resolve().parents[2]

SETUP_NAME = "VantoriaSetup_e2e_chan"   # channel pieces: pos "e2e", bdvid "chan"
UNINSTALL_KEY = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Corvandel"
VENDOR_KEY = "HKEY_CURRENT_USER\\Software\\TWLPRQ"
PAGE_WELCOME, PAGE_CUSTOM, PAGE_PROGRESS, PAGE_FINISH, PAGE_LICENCE = range(5)


class Failure(AssertionError):
    pass


def check(condition: bool, message: str) -> None:
    if not condition:
        raise Failure(message)


# --- packages ---------------------------------------------------------------------------------------------

PRODUCT = """#!/bin/sh
# Stands in for the product: records that it ran, as which process, where and how.
printf 'pid=%s ppid=%s cwd=%s args=%s\\n' "$$" "$PPID" "$(pwd)" "$*" >> "$HOME/brellix-ran.txt"
env > "$HOME/.brellix-env-$$" && mv "$HOME/.brellix-env-$$" "$HOME/brellix-env-$$.txt"
"""
UNINSTALLER = "#!/bin/sh\necho uninstall\n"


def make_package_tree(tree: Path, large_bytes: int = 0) -> Path:
    """A small product: the main program and the uninstaller (both executable), files in nested
    folders (one with a space in its name) and, for slow downloads, a large incompressible file."""
    if tree.exists():
        shutil.rmtree(tree)
    (tree / "data/sub dir").mkdir(parents=True)
    (tree / "Brellix.exe").write_text(PRODUCT)
    (tree / "uninst.exe").write_text(UNINSTALLER)
    for exe in ("Brellix.exe", "uninst.exe"):
        (tree / exe).chmod(0o755)
    (tree / "readme.txt").write_text("Vantoria end-to-end package\n")
    (tree / "data/settings.ini").write_text("[settings]\ntheme=light\n")
    (tree / "data/sub dir/blob.bin").write_bytes(bytes(range(256)) * 40)
    if large_bytes:
        (tree / "data/large.bin").write_bytes(os.urandom(large_bytes))
    return tree


def package_files(tree: Path) -> dict[str, Path]:
    return {p.relative_to(tree).as_posix(): p for p in tree.rglob("*") if p.is_file()}


# --- the registry file -----------------------------------------------------------------------------------

def parse_reg(path: Path) -> dict[str, dict[str, str]]:
    sections: dict[str, dict[str, str]] = {}
    current = None
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif current is not None and line.startswith('"'):
            m = re.match(r'"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"$', line)
            if m:
                unescape = lambda s: re.sub(r'\\(.)', r'\1', s)  # noqa: E731
                current[unescape(m.group(1))] = unescape(m.group(2))
    return sections


def section(sections: dict, name: str) -> dict[str, str]:
    for key, values in sections.items():
        if key.lower() == name.lower():
            return values
    return {}


# --- an ordinary user -------------------------------------------------------------------------------------

class TestUser:
    """A throwaway account whose home is `home`, made with useradd (root only) and removed with
    userdel: the ordinary user of the cases, since the installer run as root installs for every
    user."""

    def __init__(self, home: Path):
        self.name = f"vt-e2e-{secrets.token_hex(4)}"
        command = ["useradd", "--no-create-home", "--user-group", "--home-dir", str(home),
                   "--shell", "/usr/sbin/nologin", self.name]
        # Another program may hold the account files' lock for a moment.
        wait_until(lambda: subprocess.run(command, capture_output=True).returncode == 0, 30, interval=0.2,
                   what=f"useradd {self.name}")
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid, self.home = entry.pw_uid, entry.pw_gid, home

    def give(self, path: Path) -> None:
        """Makes `path` and everything below it this user's."""
        for folder, dirs, files in os.walk(path):
            for name in [folder, *(os.path.join(folder, n) for n in dirs + files)]:
                os.lchown(name, self.uid, self.gid)

    def run(self, command: list[str], env: dict | None = None) -> subprocess.CompletedProcess:
        return subprocess.run(command, env=env, cwd=self.home, user=self.uid, group=self.gid, extra_groups=[],
                              capture_output=True, text=True, timeout=60)

    def remove(self) -> None:
        subprocess.run(["userdel", self.name], capture_output=True)


# --- one test run -----------------------------------------------------------------------------------------

class Run:
    """Everything one case uses: a fresh home, an X server, nginx, the installer process.

    Run as root (as CI does), the installer runs as a throwaway ordinary user whose home is the
    fresh one, unless `as_user` is False: root installs for every user of the machine. In every
    case a root installation's machine folders go under `machine_root` (the local profile's
    VANTORIA_MACHINE_ROOT), never into the system's own."""

    as_user = True

    def __init__(self, args, name: str):
        self.args = args
        self.work = Path(args.work).resolve() / name
        if self.work.exists():
            shutil.rmtree(self.work)
        self.work.mkdir(parents=True)
        # What another account must reach lies in a folder everyone can pass through, whatever
        # the build folder's parents allow.
        self.area = Path(tempfile.mkdtemp(prefix="vantoria-e2e-", dir="/tmp"))
        self.area.chmod(0o755)
        self.machine_root = self.area / "machine"
        self.machine_root.mkdir(mode=0o755)
        self.user: TestUser | None = None
        if os.geteuid() == 0 and self.as_user:
            self.home = IsolatedHome.create(self.area, "home-")
            self.user = TestUser(self.home.home)
            self.user.give(self.home.root)
        else:
            self.home = IsolatedHome.create(self.work, "home-")
        self.xvfb = Xvfb(self.work / "xvfb.log")
        self.site: Site | None = None
        self.processes: list[subprocess.Popen] = []
        self.layout = Layout(Path(args.render_tool), Path(args.skin), self.work / "layout",
                             licence=REPO / "resources/licence.txt")
        self.screen: Screen | None = None
        self.installer: Installer | None = None
        self.setup_exe = (self.area if self.user else self.work) / SETUP_NAME
        self.cleanups: list = []

    def start(self, package: Path | None, package_status: int = 200, limit_rate: str = "",
              served: Path | None = None) -> None:
        """Serves `package` with its signature by the local signing key; `served`, when given, is
        what the server hands out in its place (signed or not, the signature stays the package's)."""
        local_site.ensure_test_ca(Path(self.args.ca))
        signature = local_site.sign_package(package, Path(self.args.signing_key)) if package is not None else None
        display = self.xvfb.start()
        self.screen = Screen(display, self.work / "screens")
        self.site = Site(self.work / "nginx", Path(self.args.ca), served or package, package_status, limit_rate,
                         signature, stats_key=self.args.stats_key)
        self.site.start(port_wait=20)
        self.installer = Installer(self.screen, self.layout)
        # The installer reads its channel values from its own file name: give it one.
        try:
            os.link(self.args.installer, self.setup_exe)
        except OSError:
            shutil.copy2(self.args.installer, self.setup_exe)

    @property
    def env(self) -> dict:
        env = self.home.environment(self.screen.env["DISPLAY"])
        # GTK and fontconfig keep caches for the life of the process; leak reports of a sanitized
        # build would only be about them.
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        env.pop("GDK_GL", None)
        env["VANTORIA_E2E_DESKTOP"] = str(self.home.home)  # what the product must still see
        env["VANTORIA_MACHINE_ROOT"] = str(self.machine_root)
        return env

    @property
    def install_dir(self) -> Path:
        """The default install folder of this run's installer: per user, or for every user when
        it runs as root."""
        if os.geteuid() == 0 and self.user is None:
            return self.machine_root / "opt/Corvandel"
        return self.home.install_dir

    def launch(self, label: str = "installer", env: dict | None = None, as_root: bool = False) -> subprocess.Popen:
        log = open(self.work / f"{label}.log", "wb")
        account = {}
        if self.user is not None and not as_root:
            account = {"user": self.user.uid, "group": self.user.gid, "extra_groups": []}
        process = subprocess.Popen([str(self.setup_exe)], env=env or self.env, cwd=self.home.home,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True, **account)
        log.close()
        self.processes.append(process)
        return process

    def wait_exit(self, process: subprocess.Popen, timeout: float) -> int:
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the installer (pid {process.pid}) did not exit within {timeout:.0f} s") from None

    def machine_id(self) -> str:
        registry = self.home.registry_file
        return section(parse_reg(registry), VENDOR_KEY).get("mn", "") if registry.is_file() else ""

    def events(self) -> list[StatsEvent]:
        """The statistics events of this run's installer. The port is the whole machine's: an
        installer someone else runs meanwhile reports here too, under its own machine id."""
        ours = self.machine_id()
        return [e for e in self.site.events() if not ours or e.data is None or e.data.get("mac") == ours]

    def nodes(self) -> list[str]:
        return [e.node for e in self.events()]

    def wait_node(self, node: str, timeout: float = 20) -> None:
        wait_until(lambda: node in self.nodes(), timeout, interval=0.1, what=f'the statistics event "{node}"')

    def marker_lines(self) -> list[str]:
        marker = self.home.home / "brellix-ran.txt"
        return marker.read_text().splitlines() if marker.is_file() else []

    def stop(self) -> None:
        for process in self.processes:
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
        if self.site is not None:
            self.site.stop()
        self.xvfb.stop()
        for cleanup in self.cleanups:
            cleanup()
        if self.user is not None:
            self.user.remove()

    def remove(self) -> None:
        """Removes what the run left, once it passed."""
        self.home.remove()
        shutil.rmtree(self.area, ignore_errors=True)

    def diagnostics(self) -> str:
        parts = [f"work folder: {self.work}", f"screenshots: {self.work / 'screens'}"]
        if self.screen is not None:
            try:
                parts.append(f"last screen: {self.screen.screenshot('failure')}")
            except Exception as error:  # noqa: BLE001 - diagnostics must not hide the failure
                parts.append(f"(no final screenshot: {error})")
        if self.site is not None:
            parts.append(self.site.logs())
            parts.append(f"statistics events (this run's machine id: {self.machine_id() or 'none yet'}):\n"
                         + local_site.describe_events(self.site.events()))
        for log in sorted(self.work.glob("*.log")):
            parts.append(f"--- {log.name}\n{log.read_text(errors='replace')[-4000:]}")
        return "\n".join(parts)


# --- checks shared by the cases ---------------------------------------------------------------------------------

def check_installed_files(tree: Path, install_dir: Path) -> None:
    for rel, source in package_files(tree).items():
        target = install_dir / rel
        check(target.is_file(), f"{target} was not installed")
        check(target.read_bytes() == source.read_bytes(), f"{target} differs from the package")
        executable = bool(source.stat().st_mode & stat.S_IXUSR)
        check(bool(target.stat().st_mode & stat.S_IXUSR) == executable,
              f"{target}: executable bit {'lost' if executable else 'gained'}")


def check_signed_events(events: list[StatsEvent], expected: list[tuple[str, str]]) -> None:
    got = [(e.node, (e.data or {}).get("fathernode")) for e in events]
    check(got == expected, f"statistics events {got}, expected {expected}:\n{local_site.describe_events(events)}")
    for e in events:
        check(not e.error, f"{e.node or 'a request'} is not an event as the service reads it: {e.error}: {e.request}")
        check(e.sign_ok, f"the signature of {e.node} does not verify: {e.request}")
        check(e.status == 200, f"{e.node} was answered {e.status}")
        check(e.data["appid"] == "qmvt", f"appid {e.data['appid']}")
        check(e.data["pos"] == "e2e" and e.data["bdvid"] == "chan",
              f"channel values pos={e.data['pos']} bdvid={e.data['bdvid']}, expected e2e / chan (from {SETUP_NAME})")
        check(re.fullmatch(r"[0-9a-f]{32}", e.data["mac"]) is not None, f"machine id {e.data['mac']}")
    check(len({e.data["mac"] for e in events}) == 1, "the events carry different machine ids")


def start_install(run: Run, page: int = PAGE_WELCOME, fails: bool = False) -> None:
    """Waits for the start-up report (so the order of events is known), then presses install.
    With `fails`, the error notice may already cover the progress page by the time it is looked at:
    then only the "install" event is waited for."""
    run.wait_node("inst", 10)
    run.installer.click("installPage", page)
    if fails:
        run.wait_node("install", 10)
    else:
        run.installer.wait_page((PAGE_PROGRESS, PAGE_FINISH), 10)  # a small package may be done at once


def confirm_exit(run: Run, process: subprocess.Popen) -> None:
    run.installer.request_close()
    popup = run.installer.popup()
    run.screen.screenshot("exit-confirmation")
    run.installer.click_popup(popup, "btn_ok")


# --- the cases -------------------------------------------------------------------------------------------------------

def case_whole_install(run: Run) -> None:
    tree = make_package_tree(run.work / "package")
    run.start(local_site.make_package(tree, run.work / "package.zip"))
    process = run.launch()
    run.installer.wait_shown()
    run.installer.wait_page(PAGE_WELCOME, 10)
    run.screen.screenshot("welcome")
    start_install(run)
    run.screen.screenshot("progress")
    run.installer.wait_page(PAGE_FINISH, 60)
    run.screen.screenshot("finish")
    run.wait_node("succeed", 10)
    check(process.poll() is None, "the installer ended before the finish page was closed")

    install_dir = run.home.install_dir
    check_installed_files(tree, install_dir)

    # Desktop and menu entries.
    links = {
        "desktop": run.home.desktop / "Vantoria.desktop",
        "menu": run.home.menu / "Vantoria/Vantoria.desktop",
        "uninstall": run.home.menu / "Vantoria/卸载.desktop",
    }
    targets = {"desktop": "Brellix.exe", "menu": "Brellix.exe", "uninstall": "uninst.exe"}
    for kind, link in links.items():
        check(link.is_file(), f"the {kind} entry {link} is missing")
        valid = subprocess.run(["desktop-file-validate", str(link)], capture_output=True, text=True)
        check(valid.returncode == 0 and "error:" not in valid.stdout,
              f"desktop-file-validate {link}:\n{valid.stdout}{valid.stderr}")
        text = link.read_text(encoding="utf-8")
        check(str(install_dir / targets[kind]) in text, f"{link} does not start {install_dir / targets[kind]}:\n{text}")
        check(f"Path={install_dir}" in text, f"{link} has no working folder {install_dir}:\n{text}")

    # Registry: uninstall entry and machine identifier.
    reg = parse_reg(run.home.registry_file)
    entry = section(reg, UNINSTALL_KEY)
    check(entry.get("DisplayName") == "Vantoria", f"uninstall entry: {entry}")
    check(entry.get("UninstallString") == f'"{install_dir}/uninst.exe"', f"UninstallString: {entry.get('UninstallString')}")
    check(entry.get("DisplayIcon") == f"{install_dir}/Brellix.exe", f"DisplayIcon: {entry.get('DisplayIcon')}")
    check(entry.get("DisplayVersion") == "2024.102.1708.20", f"DisplayVersion: {entry.get('DisplayVersion')}")
    check(bool(entry.get("Publisher")), "no Publisher")
    machine_id = section(reg, VENDOR_KEY).get("mn", "")
    check(re.fullmatch(r"[0-9a-f]{32}", machine_id) is not None, f"machine identifier {machine_id!r}")

    # Install record.
    record = configparser.RawConfigParser()
    record.optionxform = str
    record.read_string((install_dir / "main.ini").read_text(encoding="utf-8-sig"))
    expected_keys = {"info": ["InstDt", "setup", "packdt", "bdvid"], "uinfo": ["mid", "pos", "os", "ver", "app"]}
    for sect, keys in expected_keys.items():
        for key in keys:
            check(record.has_option(sect, key), f"main.ini has no {sect}/{key}:\n{(install_dir / 'main.ini').read_text()}")
    check(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3}", record["info"]["InstDt"]) is not None,
          f"InstDt {record['info']['InstDt']}")
    check(record["info"]["setup"] == SETUP_NAME, f"setup {record['info']['setup']}")
    check(record["info"]["bdvid"] == "chan" and record["uinfo"]["pos"] == "e2e", "channel values in main.ini")
    check(record["uinfo"]["mid"] == machine_id, "main.ini's mid is not the registry's machine id")
    check(record["uinfo"]["app"] == "qmvt", f"app {record['uinfo']['app']}")
    check(record["uinfo"]["ver"] == record["info"]["packdt"], "ver and packdt differ")

    # The product ran as a process of its own, in the install folder.
    lines = wait_until(run.marker_lines, 10, what="the product's marker file")
    fields = dict(f.split("=", 1) for f in lines[0].split(" ") if "=" in f)
    check(int(fields["pid"]) != process.pid, "the product ran inside the installer's process")
    check(lines[0].split("cwd=", 1)[1].startswith(str(install_dir)), f"the product's working folder: {lines[0]}")
    # It got the environment the installer was given, not what the installer set for itself.
    product_env = wait_until(lambda: (run.home.home / f"brellix-env-{fields['pid']}.txt").read_text().splitlines()
                             if (run.home.home / f"brellix-env-{fields['pid']}.txt").exists() else None,
                             10, what="the product's environment")
    check(f"VANTORIA_E2E_DESKTOP={run.home.home}" in product_env, "the product lost the desktop's environment")
    check(not any(line.startswith("GDK_GL=") for line in product_env),
          "the product inherited GDK_GL: " + " ".join(l for l in product_env if l.startswith("GDK_")))

    # Statistics: in order, signed, with the stored machine id.
    events = run.events()
    check_signed_events(events, [("inst", ""), ("install", "inst"), ("succeed", "install")])
    check(events[0].data["mac"] == machine_id, "the events' machine id is not the stored one")
    package_requests = [r for r in run.site.requests() if r.target == local_site.PACKAGE_PATH]
    check(len(package_requests) == 1 and package_requests[0].status == 200, f"package requests: {package_requests}")
    signature_requests = [r for r in run.site.requests() if r.target == local_site.SIGNATURE_PATH]
    check(len(signature_requests) == 1 and signature_requests[0].status == 200,
          f"signature requests: {signature_requests}")
    # Ahead of the package, on the connection the package then reuses.
    check(signature_requests[0].msec <= package_requests[0].msec, "the signature was not fetched ahead of the package")
    check(not (run.home.cache / "tmp/Corvandel.zip").exists(), "the package file was left in the temporary folder")
    check(not (run.home.cache / "tmp/Corvandel.zip.minisig").exists(), "the signature was left in the temporary folder")

    # The close button on the finish page ends the installer without asking.
    run.installer.click("closebtn", PAGE_FINISH)
    check(run.wait_exit(process, 10) == 0, f"exit code {process.returncode}")
    check(run.nodes() == ["inst", "install", "succeed"], f"events after closing: {run.nodes()}")


def check_nothing_installed(run: Run) -> None:
    installed = list(run.home.install_dir.iterdir()) if run.home.install_dir.exists() else []
    check(not installed, f"files were installed: {installed}")
    check(not run.home.registry_file.exists() or not section(parse_reg(run.home.registry_file), UNINSTALL_KEY),
          "an uninstall entry was written")
    links = [p for p in (run.home.desktop, run.home.menu) if p.exists() and any(p.rglob("*.desktop"))]
    check(not links, f"links were made in {links}")
    check(not run.marker_lines(), "the product was started")


def run_log(run: Run) -> str:
    """The log of the installer's latest run in this home."""
    path = run.home.cache / "VantoriaSetup/setup.log"
    check(path.is_file(), f"no run log at {path}")
    return path.read_text(errors="replace")


def wait_error_notice(run: Run, label: str) -> Geometry:
    """Waits for the "error" event and the error notice over the progress page."""
    run.wait_node("error", 90)
    notice = run.installer.popup(15)
    run.screen.screenshot(label)
    return notice


def close_without_confirmation(run: Run, process: subprocess.Popen, notice: Geometry, how: str) -> None:
    """Closes the error notice with its own close cross, then the installer: with the progress
    page's close cross ("page") or the system close request ("system"); no confirmation follows."""
    run.installer.click_popup(notice, "closebtn", error_notice_ops(contact=True))
    wait_until(lambda: run.installer.find_popup() is None, 5, what="the error notice to close")
    run.screen.screenshot("notice-closed")
    scores = run.installer.page_scores()
    check(min(scores, key=scores.get) == PAGE_PROGRESS, f"not the progress page under the notice: {scores}")
    if how == "page":
        run.installer.click("closebtn", PAGE_PROGRESS, FAILED_PAGE)
    else:
        run.installer.request_close()
    check(run.wait_exit(process, 10) == 0, f"exit code {process.returncode}")
    check(run.installer.find_popup() is None, "a popup was left")


def case_failed_download(run: Run) -> None:
    run.start(None, package_status=404)
    process = run.launch()
    run.installer.wait_shown()
    start_install(run, fails=True)
    notice = wait_error_notice(run, "failed-download-notice")
    check(process.poll() is None, "the installer ended after the failed download")
    check_signed_events(run.events(), [("inst", ""), ("install", "inst"), ("error", "install")])
    check_nothing_installed(run)
    # A 404 is the server's answer: one request, no retries.
    package = [r for r in run.site.requests() if r.target == local_site.PACKAGE_PATH]
    check([r.status for r in package] == [404], f"package requests: {package}")
    # The run's log names the failure for support, and the error line says where the log is.
    log = run_log(run)
    for line in ("the installation failed: D-404", "https://127.0.0.1:", "status 404"):
        check(line in log, f"the log does not say {line!r}:\n{log}")
    stderr = (run.work / "installer.log").read_text(errors="replace")
    check(f"the installation failed (D-404)" in stderr and "log: " in stderr, f"stderr: {stderr}")
    close_without_confirmation(run, process, notice, "system")
    # Closing after the end is no "iclose": nobody quit a running installation.
    check_signed_events(run.events(), [("inst", ""), ("install", "inst"), ("error", "install")])


def case_non_archive_package(run: Run) -> None:
    junk = run.work / "junk.zip"
    junk.write_bytes(os.urandom(4096))
    run.start(junk)
    process = run.launch()
    run.installer.wait_shown()
    start_install(run, fails=True)
    notice = wait_error_notice(run, "non-archive-notice")
    check(run.installer.visible_page() is None or run.installer.visible_page() == PAGE_PROGRESS,
          "the finish page was shown for a package that is no archive")
    check_signed_events(run.events(), [("inst", ""), ("install", "inst"), ("error", "install")])
    check_nothing_installed(run)
    close_without_confirmation(run, process, notice, "page")
    check("succeed" not in run.nodes(), f"events: {run.nodes()}")


def case_retry_after_failure(run: Run) -> None:
    tree = make_package_tree(run.work / "package")
    package = local_site.make_package(tree, run.work / "package.zip")
    run.start(None)  # the package path answers 404 until the package is published
    process = run.launch()
    run.installer.wait_shown()
    start_install(run, fails=True)
    notice = wait_error_notice(run, "before-retry")
    run.site.publish(package, local_site.sign_package(package, Path(run.args.signing_key)))
    run.installer.click_popup(notice, "btn_retry", error_notice_ops(contact=True))
    run.installer.wait_page(PAGE_FINISH, 90)
    run.screen.screenshot("retried-finish")
    run.wait_node("succeed", 10)
    check_installed_files(tree, run.home.install_dir)
    # A retry reports "install" again before its job; the outcome follows it.
    check_signed_events(run.events(), [("inst", ""), ("install", "inst"), ("error", "install"),
                                       ("install", "inst"), ("succeed", "install")])
    package_requests = [r.status for r in run.site.requests() if r.target == local_site.PACKAGE_PATH]
    check(package_requests[-1] == 200 and 404 in package_requests, f"package requests: {package_requests}")
    check(bool(section(parse_reg(run.home.registry_file), UNINSTALL_KEY)), "no uninstall entry after the retry")
    run.installer.click("closebtn", PAGE_FINISH)
    check(run.wait_exit(process, 10) == 0, f"exit code {process.returncode}")


def case_exit_during_download(run: Run) -> None:
    # About 10 s of download: time enough to close the window while it runs, even on a busy machine.
    tree = make_package_tree(run.work / "package", large_bytes=1024 * 1024)
    package = local_site.make_package(tree, run.work / "package.zip")
    run.start(package, limit_rate="100k")
    process = run.launch()
    run.installer.wait_shown()
    start_install(run)
    part = run.home.cache / "tmp/Corvandel.zip.part"
    wait_until(lambda: part.is_file() and part.stat().st_size >= 100_000, 30, what="the download under way")
    run.screen.screenshot("downloading")
    confirm_exit(run, process)
    confirmed = time.monotonic()
    code = run.wait_exit(process, 10)
    took = time.monotonic() - confirmed
    print(f"the process ended {took:.2f} s after the exit was confirmed")
    check(code == 0, f"exit code {code}")
    check(took < 2.0, f"the process took {took:.2f} s to end after the exit was confirmed")
    cut = [r for r in run.site.requests() if r.target == local_site.PACKAGE_PATH]
    check(len(cut) == 1 and cut[0].bytes_sent < package.stat().st_size, f"the download was not cut short: {cut}")
    # What arrived stays, with the version it belongs to, for the next run to continue.
    kept = part.stat().st_size if part.is_file() else 0
    check(kept > 0 and (run.home.cache / "tmp/Corvandel.zip.part.version").is_file(),
          "the half-downloaded package was not kept for the next run")
    check(not run.home.install_dir.exists() or not any(run.home.install_dir.iterdir()), "files were installed")
    check(not run.marker_lines(), "the product was started")

    # The next run asks only for the rest, and installs the whole, checked package.
    process = run.launch("second")
    run.installer.wait_shown()
    wait_until(lambda: run.nodes().count("inst") == 2, 10, interval=0.1, what="the second run's start-up report")
    run.installer.click("installPage", PAGE_WELCOME)
    run.installer.wait_page(PAGE_FINISH, 60)
    run.wait_node("succeed", 10)
    run.installer.request_close()
    check(run.wait_exit(process, 10) == 0, f"exit code {process.returncode}")
    package_requests = [r for r in run.site.requests() if r.target == local_site.PACKAGE_PATH]
    check(len(package_requests) == 2 and package_requests[1].status == 206,
          f"the second run did not continue the download: {package_requests}")
    check(package_requests[1].bytes_sent < package.stat().st_size - kept + 4096,
          f"the second run fetched more than the rest: {package_requests[1]} after {kept} kept bytes")
    check(not part.exists(), "the part file stayed after the package was complete")
    check_installed_files(tree, run.home.install_dir)
    check_signed_events(run.events(), [("inst", ""), ("install", "inst"), ("iclose", "inst"),
                                       ("inst", ""), ("install", "inst"), ("succeed", "install")])


def case_untrusted_package(run: Run) -> None:
    # The publisher signed the package; the server hands out a copy with one byte changed.
    tree = make_package_tree(run.work / "package")
    package = local_site.make_package(tree, run.work / "package.zip")
    changed = bytearray(package.read_bytes())
    changed[len(changed) // 2] ^= 0x01
    served = run.work / "served.zip"
    served.write_bytes(changed)
    run.start(package, served=served)
    process = run.launch()
    run.installer.wait_shown()
    start_install(run, fails=True)
    notice = wait_error_notice(run, "untrusted-notice")
    time.sleep(1.5)  # no further event may follow
    check_signed_events(run.events(), [("inst", ""), ("install", "inst"), ("error", "install")])
    check(process.poll() is None, "the installer ended after refusing the package")
    check([r.status for r in run.site.requests() if r.target == local_site.SIGNATURE_PATH] == [200],
          "the signature was not fetched once")
    installed = list(run.home.install_dir.iterdir()) if run.home.install_dir.exists() else []
    check(not installed, f"files of a package that is not the publisher's were installed: {installed}")
    check(not run.home.registry_file.exists() or not section(parse_reg(run.home.registry_file), UNINSTALL_KEY),
          "an uninstall entry was written")
    check(not (run.home.cache / "tmp/Corvandel.zip").exists(), "the refused package was left in the temporary folder")
    check(not run.marker_lines(), "the product was started")
    close_without_confirmation(run, process, notice, "system")


def case_second_copy(run: Run) -> None:
    run.start(None, package_status=404)
    first = run.launch("first")
    run.installer.wait_shown()
    run.wait_node("inst", 10)
    started = time.monotonic()
    second = run.launch("second")
    code = run.wait_exit(second, 10)
    check(code == 0, f"the second copy's exit code {code}")
    check(time.monotonic() - started < 5, "the second copy did not exit at once")
    time.sleep(1.5)  # a window or a report of the second copy would have shown by now
    check(len(run.screen.windows()) == 1, f"windows named like the installer: {run.screen.windows()}")
    check(run.nodes() == ["inst"], f"events: {run.nodes()}")
    check((run.work / "second.log").read_bytes() == b"", "the second copy printed something")
    check(first.poll() is None, "the first copy ended")
    run.installer.request_close()
    run.installer.click_popup(run.installer.popup(), "btn_ok")
    check(run.wait_exit(first, 10) == 0, f"the first copy's exit code {first.returncode}")


def case_licence_and_agreement(run: Run) -> None:
    tree = make_package_tree(run.work / "package")
    run.start(local_site.make_package(tree, run.work / "package.zip"))
    process = run.launch()
    run.installer.wait_shown()
    run.wait_node("inst", 10)
    run.installer.click("btn_user", PAGE_WELCOME)
    run.installer.wait_page(PAGE_LICENCE, 5)
    shot = run.screen.window_shot(run.installer.geometry, run.work / "screens/licence-window.png")
    text_area = run.installer.window_rect("edt_shouquan", PAGE_LICENCE)
    check(not blank(shot, text_area), f"the licence text area is blank (see {shot})")
    # The toolkit's rendering of the page without a text: the window must differ from it.
    empty = Layout(run.layout.render_tool, run.layout.skin_dir, run.work / "layout-empty")
    check(body_difference(shot, empty.picture(PAGE_LICENCE), shot_shadow=run.installer.shadow) > 2000, "the licence page looks like its empty layout")
    run.installer.click("opt_back", PAGE_LICENCE)
    run.installer.wait_page(PAGE_WELCOME, 5)

    run.installer.click("opt_user", PAGE_WELCOME)  # clear the agreement
    run.screen.screenshot("agreement-cleared")
    run.installer.click("installPage", PAGE_WELCOME)
    time.sleep(2.0)
    check(run.installer.visible_page() == PAGE_WELCOME, "installPage changed the page with the agreement cleared")
    check(run.nodes() == ["inst"], f"installPage reported with the agreement cleared: {run.nodes()}")
    check(not run.home.install_dir.exists(), "the install folder was created with the agreement cleared")
    # From the licence page too: its install button obeys the welcome page's check box.
    run.installer.click("btn_user", PAGE_WELCOME)
    run.installer.wait_page(PAGE_LICENCE, 5)
    run.installer.click("installPage", PAGE_LICENCE)
    time.sleep(1.5)
    check(run.installer.visible_page() == PAGE_LICENCE, "installPage on the licence page worked without agreement")
    run.installer.click("opt_back", PAGE_LICENCE)
    run.installer.wait_page(PAGE_WELCOME, 5)

    run.installer.click("opt_user", PAGE_WELCOME)  # agree again: the button works
    run.installer.click("installPage", PAGE_WELCOME)
    run.installer.wait_page(PAGE_FINISH, 60)
    run.installer.click("closebtn", PAGE_FINISH)
    check(run.wait_exit(process, 10) == 0, f"exit code {process.returncode}")


def case_custom_folder(run: Run) -> None:
    tree = make_package_tree(run.work / "package")
    run.start(local_site.make_package(tree, run.work / "package.zip"))
    # A short path, so that the label shows its end (a long one ends in an ellipsis before the
    # chosen folder's name and would look like the default).
    outside = Path(tempfile.mkdtemp(prefix="vt-", dir="/tmp"))
    run.cleanups.append(lambda: shutil.rmtree(outside, ignore_errors=True))
    chosen = outside / "我的 软件 folder"
    chosen.mkdir()
    if run.user is not None:
        run.user.give(outside)
    process = run.launch()
    run.installer.wait_shown()
    run.wait_node("inst", 10)
    run.installer.click("opt_custom", PAGE_WELCOME)
    run.installer.wait_page(PAGE_CUSTOM, 5)
    run.screen.screenshot("custom-default")
    run.installer.click("btn_selpath", PAGE_CUSTOM)
    dialog = run.screen.wait_window("选择要安装的文件夹", 15)
    run.screen.screenshot("folder-chooser")
    run.screen.xdotool("mousemove", "--sync", str(dialog.x + dialog.w // 2), str(dialog.y + 10))
    # The chooser opens on its "Recent" view, where a typed folder is not taken: go to the home
    # folder first (alt+Home), then type the path into the location entry (ctrl+L).
    run.screen.key("alt+Home")
    time.sleep(0.5)
    run.screen.key("ctrl+l")
    time.sleep(0.3)
    run.screen.type_text(str(chosen))
    time.sleep(0.3)
    run.screen.screenshot("folder-typed")
    run.screen.key("Return")
    run.screen.wait_gone("选择要安装的文件夹", 10)
    time.sleep(0.5)
    run.screen.screenshot("custom-chosen")

    # The page shows the new folder: the window matches the page rendered with that text better
    # than the page rendered with the default folder.
    expected_dir = f"{chosen}/Corvandel/"
    shot = run.screen.window_shot(run.installer.geometry, run.work / "screens/custom-chosen.png")
    with_chosen = Layout(run.layout.render_tool, run.layout.skin_dir, run.work / "layout-chosen",
                         texts={**run.layout.texts, "savepath": expected_dir})
    with_default = Layout(run.layout.render_tool, run.layout.skin_dir, run.work / "layout-default",
                          texts={**run.layout.texts, "savepath": f"{run.home.install_dir}/"})
    near = body_difference(shot, with_chosen.picture(PAGE_CUSTOM), shot_shadow=run.installer.shadow)
    far = body_difference(shot, with_default.picture(PAGE_CUSTOM), shot_shadow=run.installer.shadow)
    check(near < far, f"the custom page does not show {expected_dir} (differences: {near} vs default {far}; {shot})")

    run.installer.click("installPage", PAGE_CUSTOM)
    run.installer.wait_page(PAGE_FINISH, 60)
    check_installed_files(tree, chosen / "Corvandel")
    check(not run.home.install_dir.exists() or not any(run.home.install_dir.iterdir()),
          "files went into the default folder as well")
    entry = section(parse_reg(run.home.registry_file), UNINSTALL_KEY)
    check(entry.get("UninstallString") == f'"{chosen}/Corvandel/uninst.exe"',
          f"UninstallString: {entry.get('UninstallString')}")
    lines = wait_until(run.marker_lines, 10, what="the product's marker file")
    check(f"cwd={chosen}/Corvandel" in lines[0], f"the product's working folder: {lines[0]}")
    run.installer.click("closebtn", PAGE_FINISH)
    check(run.wait_exit(process, 10) == 0, f"exit code {process.returncode}")


# --- root installing for every user ---------------------------------------------------------------------------

MACHINE_UNINSTALL_KEY = UNINSTALL_KEY.replace("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE")


def root_owned_in(folder: Path) -> list[str]:
    """Everything in `folder` (the folder too) that root owns."""
    found = []
    for path in [folder, *folder.rglob("*")]:
        if os.lstat(path).st_uid == 0:
            found.append(str(path))
    return found


def launch_for_desktop_user(run: Run, variable: str, home_variable: Path | None = None) -> subprocess.Popen:
    """Starts the installer as root the way pkexec ("PKEXEC_UID") or sudo ("SUDO_UID") does, on
    behalf of the run's test user (no variable: in a root session), with root's own fresh home (or
    HOME left at `home_variable`, as a sudo that keeps HOME leaves it)."""
    root_home = IsolatedHome.create(run.work, "root-home-")
    env = root_home.environment(run.screen.env["DISPLAY"])
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    env["VANTORIA_MACHINE_ROOT"] = str(run.machine_root)
    if variable:
        env[variable] = str(run.user.uid)
    if home_variable is not None:
        env["HOME"] = str(home_variable)
    run.root_home = root_home
    return run.launch(env=env, as_root=True)


def install_for_desktop_user(run: Run, variable: str, home_variable: Path | None = None) -> tuple[Path, Path]:
    """A whole installation by root on behalf of the test user; the package tree and the install
    folder."""
    tree = make_package_tree(run.work / "package")
    run.start(local_site.make_package(tree, run.work / "package.zip"))
    process = launch_for_desktop_user(run, variable, home_variable)
    run.installer.wait_shown()
    run.installer.wait_page(PAGE_WELCOME, 10)
    start_install(run)
    run.installer.wait_page(PAGE_FINISH, 60)
    run.screen.screenshot("finish")
    run.wait_node("succeed", 10)
    run.machine_process = process
    return tree, run.machine_root / "opt/Corvandel"


def check_machine_installation(run: Run, tree: Path, install_dir: Path) -> None:
    """The product in the machine's folder, root's and usable by every user; the menu entries and
    the uninstall entry where every user's desktop finds them."""
    check_installed_files(tree, install_dir)
    for path in [install_dir, *install_dir.rglob("*")]:
        info = os.lstat(path)
        check(info.st_uid == 0, f"{path} belongs to uid {info.st_uid}, not root")
        check(info.st_mode & 0o022 == 0, f"{path} can be written by others: {stat.filemode(info.st_mode)}")
        needed = 0o005 if stat.S_ISDIR(info.st_mode) or info.st_mode & stat.S_IXUSR else 0o004
        check(info.st_mode & needed == needed, f"{path} cannot be used by every user: {stat.filemode(info.st_mode)}")
    ran = run.user.run([str(install_dir / "Brellix.exe")], env={"HOME": str(run.home.home), "PATH": "/usr/bin:/bin"})
    check(ran.returncode == 0, f"the test user cannot run the product: {ran.stderr}")

    menu = run.machine_root / "usr/local/share/applications/Vantoria"
    for name, target in (("Vantoria.desktop", "Brellix.exe"), ("卸载.desktop", "uninst.exe")):
        entry = menu / name
        check(entry.is_file(), f"the menu entry {entry} is missing")
        check(os.stat(entry).st_uid == 0 and os.stat(entry).st_mode & 0o004, f"{entry} is not root's and readable")
        valid = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
        check(valid.returncode == 0 and "error:" not in valid.stdout, f"desktop-file-validate {entry}:\n{valid.stdout}")
        text = entry.read_text(encoding="utf-8")
        check(str(install_dir / target) in text, f"{entry} does not start {install_dir / target}:\n{text}")
    uninstall = (menu / "卸载.desktop").read_text(encoding="utf-8")
    check(f'Exec=pkexec "{install_dir}/uninst.exe"' in uninstall, f"the uninstall entry asks for no rights:\n{uninstall}")
    # The test user's own desktop session, with the machine folder in place of /usr/local/share,
    # finds the program entry and can start what it names (GLib checks both).
    probe = ("import gi; gi.require_version('Gio', '2.0'); from gi.repository import Gio; "
             "info = Gio.DesktopAppInfo.new('Vantoria-Vantoria.desktop'); "
             "print(info.get_executable() if info else '')")
    seen = run.user.run(["/usr/bin/python3", "-c", probe],
                        env={"HOME": str(run.home.home), "PATH": "/usr/bin:/bin",
                             "XDG_DATA_HOME": str(run.home.data),
                             "XDG_DATA_DIRS": f"{run.machine_root}/usr/local/share:/usr/share"})
    check(seen.returncode == 0 and seen.stdout.strip().strip('"') == str(install_dir / "Brellix.exe"),
          f"the test user's menu does not show the product: {seen.stdout!r} {seen.stderr}")

    machine_reg = run.machine_root / "var/lib/winreg/HKEY_LOCAL_MACHINE.reg"
    check(machine_reg.is_file(), f"no machine registry file {machine_reg}")
    check(os.stat(machine_reg).st_uid == 0 and stat.S_IMODE(os.stat(machine_reg).st_mode) == 0o644,
          f"{machine_reg}: {stat.filemode(os.stat(machine_reg).st_mode)} uid {os.stat(machine_reg).st_uid}")
    entry = section(parse_reg(machine_reg), MACHINE_UNINSTALL_KEY)
    check(entry.get("UninstallString") == f'"{install_dir}/uninst.exe"', f"machine uninstall entry: {entry}")

    # The product was started as the test user, by the installer.
    lines = wait_until(run.marker_lines, 10, what="the product's marker file")
    check(lines[0].split("cwd=", 1)[1].startswith(str(install_dir)), f"the product's working folder: {lines[0]}")
    check(os.stat(run.home.home / "brellix-ran.txt").st_uid == run.user.uid, "the product did not run as the test user")
    check(not (run.root_home.cache / "tmp/Corvandel.zip").exists(), "the package file was left in root's folder")
    check(not any(run.home.cache.glob("tmp/Corvandel.zip*")), "root downloaded into the test user's home")


def finish(run: Run) -> None:
    run.installer.click("closebtn", PAGE_FINISH)
    check(run.wait_exit(run.machine_process, 10) == 0, f"exit code {run.machine_process.returncode}")


def case_machine_install_pkexec(run: Run) -> None:
    tree, install_dir = install_for_desktop_user(run, "PKEXEC_UID")
    check_machine_installation(run, tree, install_dir)

    # The person at the screen: their desktop link and their machine identifier, theirs alone.
    link = run.home.desktop / "Vantoria.desktop"
    check(link.is_file(), f"no desktop link {link}")
    check(os.lstat(link).st_uid == run.user.uid, f"{link} is not the test user's")
    check(str(install_dir / "Brellix.exe") in link.read_text(encoding="utf-8"), f"{link} does not start the product")
    reg = parse_reg(run.home.registry_file)
    machine_id = section(reg, VENDOR_KEY).get("mn", "")
    check(re.fullmatch(r"[0-9a-f]{32}", machine_id) is not None, f"the test user's machine identifier {machine_id!r}")
    check(not section(reg, UNINSTALL_KEY), "an installation for every user wrote a per-user uninstall entry")
    check(not (run.root_home.registry_file.exists()
               and section(parse_reg(run.root_home.registry_file), VENDOR_KEY).get("mn")),
          "the machine identifier went to root's own registry file")
    check_signed_events(run.events(), [("inst", ""), ("install", "inst"), ("succeed", "install")])
    check(run.events()[0].data["mac"] == machine_id, "the events do not carry the test user's machine identifier")
    record = (install_dir / "main.ini").read_text(encoding="utf-8-sig")
    check(f"mid={machine_id}" in record, f"main.ini does not carry the test user's identifier:\n{record}")
    owned = root_owned_in(run.home.root)
    check(not owned, f"root left files in the test user's home: {owned}")
    finish(run)


def case_machine_install_sudo(run: Run) -> None:
    # The user plants links that would send root's writes into a folder only root may write to:
    # the desktop folder and the registry file's folder. sudo left HOME at the user's home.
    only_root = run.area / "only-root"
    only_root.mkdir(mode=0o755)
    (run.home.home / "Desktop").symlink_to(only_root)
    (run.home.config / "winreg").symlink_to(only_root / "winreg")
    run.user.give(run.home.root)
    tree, install_dir = install_for_desktop_user(run, "SUDO_UID", home_variable=run.home.home)
    check_machine_installation(run, tree, install_dir)
    planted = list(only_root.iterdir())
    check(not planted, f"root followed a planted link: {planted}")
    owned = root_owned_in(run.home.root)
    check(not owned, f"root left files in the test user's home: {owned}")
    check([n for n in run.nodes()] == ["inst", "install", "succeed"], f"events: {run.nodes()}")
    finish(run)


def case_user_install_after_machine(run: Run) -> None:
    """After an installation for every user, the same person installs for themself: per user, as
    ever, with the identifier the installation for every user stored for them."""
    tree, install_dir = install_for_desktop_user(run, "PKEXEC_UID")
    machine_id = section(parse_reg(run.home.registry_file), VENDOR_KEY).get("mn", "")
    finish(run)
    process = run.launch("user-installer")
    run.installer.wait_shown()
    run.installer.wait_page(PAGE_WELCOME, 10)
    run.installer.click("installPage", PAGE_WELCOME)
    run.installer.wait_page(PAGE_FINISH, 60)
    check_installed_files(tree, run.home.install_dir)
    for path in [run.home.install_dir, *run.home.install_dir.rglob("*")]:
        check(os.lstat(path).st_uid == run.user.uid, f"{path} of the per-user installation is not the user's")
    reg = parse_reg(run.home.registry_file)
    check(section(reg, UNINSTALL_KEY).get("UninstallString") == f'"{run.home.install_dir}/uninst.exe"',
          f"per-user uninstall entry: {section(reg, UNINSTALL_KEY)}")
    check(section(reg, VENDOR_KEY).get("mn") == machine_id, "the person's machine identifier changed")
    uninstall = (run.home.menu / "Vantoria/卸载.desktop").read_text(encoding="utf-8")
    check("pkexec" not in uninstall, f"a per-user uninstall entry asks for administrator rights:\n{uninstall}")
    check((install_dir / "Brellix.exe").is_file(), "the installation for every user is gone")
def make_version(tree: Path, version: int, parts: int = 300) -> Path:
    """The small product of make_package_tree with `parts` files more in 8 folders, every file
    different in each version (a large one too, so that the staging takes a while to catch);
    version 2 has 20 files more."""
    make_package_tree(tree, large_bytes=12 * 1024 * 1024)
    (tree / "readme.txt").write_text(f"Vantoria end-to-end package, version {version}\n")
    for i in range(parts if version == 1 else parts + 20):
        part = tree / f"lib{i % 8}" / f"part{i:04d}.dat"
        part.parent.mkdir(exist_ok=True)
        part.write_bytes(f"version {version} of part {i}\n".encode() * (1 + i % 40))
    return tree


def damage_last_entry(package: Path) -> None:
    """Flips a byte in the data of the package's last file entry: its CRC-32 no longer matches."""
    with zipfile.ZipFile(package) as archive:
        last = [info for info in archive.infolist() if not info.is_dir()][-1]
    data = bytearray(package.read_bytes())
    name_length, extra_length = struct.unpack_from("<HH", data, last.header_offset + 26)
    start = last.header_offset + 30 + name_length + extra_length
    data[start + last.compress_size // 2] ^= 0x01
    package.write_bytes(bytes(data))


def files_of(folder: Path) -> dict[str, bytes]:
    """Every file below `folder` and its content, the install record's aside (its install time
    is written again when a registration is completed) and without the record of the installed
    files (sizes, times and inodes of the moment; a run killed right after its commit leaves the
    previous record, which costs the next upgrade only the hashing of the files it cannot vouch
    for)."""
    return {p.relative_to(folder).as_posix(): (b"" if p.name == "main.ini" else p.read_bytes())
            for p in folder.rglob("*")
            if p.is_file() and p.relative_to(folder).as_posix() != "install-manifest.txt"}


def install_through_the_window(run: Run, label: str) -> None:
    process = run.launch(label)
    run.installer.wait_shown()
    start_install(run)
    run.installer.wait_page(PAGE_FINISH, 60)
    run.installer.click("closebtn", PAGE_FINISH)
    check(run.wait_exit(process, 10) == 0, f"exit code {process.returncode}")


def case_machine_install_root_session(run: Run) -> None:
    """Root at its own desktop: an installation for every user, and no link on anybody's desktop."""
    tree, install_dir = install_for_desktop_user(run, "")
    check_installed_files(tree, install_dir)
    check((run.machine_root / "usr/local/share/applications/Vantoria/Vantoria.desktop").is_file(), "no menu entry")
    entry = section(parse_reg(run.machine_root / "var/lib/winreg/HKEY_LOCAL_MACHINE.reg"), MACHINE_UNINSTALL_KEY)
    check(entry.get("UninstallString") == f'"{install_dir}/uninst.exe"', f"machine uninstall entry: {entry}")
    for home in (run.root_home, run.home):
        links = list(home.root.rglob("*.desktop"))
        check(not links, f"a root session made links in {home.root}: {links}")
    own = parse_reg(run.root_home.registry_file)
    check(re.fullmatch(r"[0-9a-f]{32}", section(own, VENDOR_KEY).get("mn", "")) is not None,
          "no machine identifier in root's own registry file")
    check(not section(own, UNINSTALL_KEY), "a per-user uninstall entry was written")
    check(not run.home.registry_file.exists(), "a root session wrote into the test user's home")
    finish(run)


MACHINE_CASES = {
    "machine_install_root_session": case_machine_install_root_session,
    "machine_install_pkexec": case_machine_install_pkexec,
    "machine_install_sudo": case_machine_install_sudo,
    "user_install_after_machine": case_user_install_after_machine,
}
def close_before_installing(run: Run, process: subprocess.Popen) -> None:
    run.installer.request_close()
    run.installer.click_popup(run.installer.popup(), "btn_ok")
    check(run.wait_exit(process, 10) == 0, f"exit code {process.returncode}")


def case_upgrade_all_or_nothing(run: Run) -> None:
    """Version 1 installed; version 2 with a damaged last entry fails and leaves exactly version 1;
    version 2 killed while it stages, in its commit, or a while after its package arrived leaves,
    at the next start and before its window shows, exactly one version; a complete run then leaves exactly version 2. A file of
    the product's own survives every case."""
    v1, v2 = make_version(run.work / "v1", 1), make_version(run.work / "v2", 2)
    package1 = local_site.make_package(v1, run.work / "v1.zip")
    package2 = local_site.make_package(v2, run.work / "v2.zip")
    damaged = run.work / "damaged.zip"
    shutil.copyfile(package2, damaged)
    damage_last_entry(damaged)
    run.start(package1)
    install_dir = run.home.install_dir
    install_through_the_window(run, "version-1")
    (install_dir / "user-settings.ini").write_text("[user]\ntheme=dark\n")
    version1 = files_of(install_dir)
    version2 = {rel: path.read_bytes() for rel, path in package_files(v2).items()}
    version2.update({"main.ini": b"", "user-settings.ini": version1["user-settings.ini"]})

    run.site.publish(damaged, local_site.sign_package(damaged, Path(run.args.signing_key)))
    process = run.launch("damaged")
    run.installer.wait_shown()
    start_install(run, fails=True)
    notice = wait_error_notice(run, "damaged-upgrade-notice")
    check(files_of(install_dir) == version1, "a failed upgrade changed the installation")
    close_without_confirmation(run, process, notice, "system")

    run.site.publish(package2, local_site.sign_package(package2, Path(run.args.signing_key)))
    arrived = lambda: len([r for r in run.site.requests()  # noqa: E731
                           if r.target == local_site.PACKAGE_PATH and r.status == 200])
    # When each kill comes: once the staging folder appears, once the journal does, some while
    # after the package arrived.
    moments = [("while staging", lambda: (install_dir / ".vtz-staging").exists(), 0.002),
               ("in the commit", lambda: (install_dir / ".vtz-journal").exists(), 0.0),
               ("after the package arrived", None, 0.046)]
    for attempt, (moment, reached, delay) in enumerate(moments):
        process = run.launch(f"killed-{attempt}")
        run.installer.wait_shown()
        delivered = arrived()
        run.wait_node("inst", 10)
        # The installation may be over before a click returns: the watch begins before it, on a
        # thread of its own, and kills from there.
        condition = reached or (lambda: arrived() > delivered)
        seen = threading.Event()

        def watch() -> None:
            deadline = time.monotonic() + 30
            while not condition() and time.monotonic() < deadline:
                time.sleep(0.0002)
            if condition():
                seen.set()
            time.sleep(delay)
            os.killpg(process.pid, signal.SIGKILL)

        watcher = threading.Thread(target=watch)
        watcher.start()
        run.installer.click("installPage", PAGE_WELCOME)
        watcher.join()
        process.wait()
        check(seen.is_set(), f"never saw the moment {moment}")
        process = run.launch(f"next-start-{attempt}")
        run.installer.wait_shown()  # the interrupted installation is settled before this
        now = files_of(install_dir)
        check(now in (version1, version2), f"killed {moment}, a mix: "
              f"{sorted(set(now) ^ set(version1))[:5]} differ from version 1, "
              f"{sorted(set(now) ^ set(version2))[:5]} from version 2")
        print(f"killed {moment}: the next start found version {1 if now == version1 else 2}")
        close_before_installing(run, process)

    install_through_the_window(run, "complete")
    check(files_of(install_dir) == version2, "a complete run did not leave exactly version 2")
    check(bool(section(parse_reg(run.home.registry_file), UNINSTALL_KEY)), "no uninstall entry")
    leftovers = [p.name for p in install_dir.rglob(".*")]
    check(not leftovers, f"names of the installer's own left: {leftovers}")


def case_upgrade_by_difference(run: Run) -> None:
    """Version 1 installed through the window; version 2, published with scripts/publish.sh,
    through the window again: only ranges of the package are fetched, the progress page and the
    finish page as always, exactly version 2 afterwards and the user's own file kept. Then files
    deleted by hand come back by running the installer once more."""
    v1 = make_version(run.work / "v1", 1)
    for i in range(8):  # the bulk of the package, the same in both versions
        (v1 / f"lib{i}" / "bulk.bin").write_bytes(os.urandom(200_000))
    # Version 2: version 1 with two files changed, one added and one dropped.
    v2 = run.work / "v2"
    shutil.rmtree(v2, ignore_errors=True)
    shutil.copytree(v1, v2, symlinks=True)
    for name in ("lib0/part0000.dat", "lib5/part0101.dat"):
        (v2 / name).write_bytes(b"changed in version 2\n" * 50)
    (v2 / "lib7" / "added.dat").write_bytes(b"added in version 2\n")
    (v2 / "lib3" / "part0003.dat").unlink()
    package1 = local_site.make_package(v1, run.work / "v1.zip")
    package2 = local_site.make_package(v2, run.work / "v2.zip")
    run.start(package1)
    run.site.publish(package1, *local_site.publish_package(package1, Path(run.args.signing_key)))
    install_dir = run.home.install_dir
    install_through_the_window(run, "version-1")
    (install_dir / "user-settings.ini").write_text("[user]\ntheme=dark\n")
    version2 = {rel: path.read_bytes() for rel, path in package_files(v2).items()}
    version2.update({"main.ini": b"", "user-settings.ini": b"[user]\ntheme=dark\n"})

    run.site.publish(package2, *local_site.publish_package(package2, Path(run.args.signing_key)))
    before = len(run.site.requests())
    install_through_the_window(run, "version-2")
    check(files_of(install_dir) == version2, "the upgrade did not leave exactly version 2")
    package_requests = [r for r in run.site.requests()[before:] if r.target == local_site.PACKAGE_PATH]
    sent = sum(r.bytes_sent for r in package_requests)
    check(package_requests and all(r.status == 206 for r in package_requests),
          f"not only ranges of the package: {[(r.status, r.bytes_sent) for r in package_requests]}")
    check(sent < package2.stat().st_size // 4, f"{sent} bytes of a {package2.stat().st_size}-byte package")

    for name in ("lib0/part0008.dat", "readme.txt"):
        (install_dir / name).unlink()
    before = len(run.site.requests())
    install_through_the_window(run, "repair")
    check(files_of(install_dir) == version2, "the repair did not bring back exactly version 2")
    repaired = [r for r in run.site.requests()[before:] if r.target == local_site.PACKAGE_PATH]
    check(all(r.status == 206 for r in repaired), "the repair fetched the whole package")


CASES = {
    "whole_install": case_whole_install,
    "failed_download": case_failed_download,
    "non_archive_package": case_non_archive_package,
    "retry_after_failure": case_retry_after_failure,
    "exit_during_download": case_exit_during_download,
    "untrusted_package": case_untrusted_package,
    "second_copy": case_second_copy,
    "licence_and_agreement": case_licence_and_agreement,
    "custom_folder": case_custom_folder,
    **MACHINE_CASES,
    "upgrade_all_or_nothing": case_upgrade_all_or_nothing,
    "upgrade_by_difference": case_upgrade_by_difference,
}


def add_run_arguments(parser: argparse.ArgumentParser) -> None:
    """What a Run needs to know: the programs, the skin, where to work, the keys."""
    parser.add_argument("--installer", required=True)
    parser.add_argument("--render-tool", required=True)
    parser.add_argument("--skin", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--ca", default=str(local_site.DEFAULT_CA))
    parser.add_argument("--signing-key", default=str(local_site.DEFAULT_SIGNING_KEY))
    parser.add_argument("--stats-key", required=True, help="the build's VANTORIA_STATS_SIGNING_KEY")
    parser.add_argument("--keep", action="store_true", help="keep the work folder after a pass")


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser()
    add_run_arguments(parser)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args(argv)

    for tool in ("Xvfb", "xdotool", "import", "convert", "compare", "zip", "desktop-file-validate", "minisign",
                 local_site.NGINX):
        if shutil.which(tool) is None:
            print(f"missing tool: {tool} (scripts/install-deps.sh installs it)", file=sys.stderr)
            return 1
    if args.case in MACHINE_CASES and os.geteuid() != 0:
        print(f"skipped {args.case}: only root installs for every user")
        return 77
    run = Run(args, args.case)
    try:
        CASES[args.case](run)
    except (Failure, DriverError, local_site.SiteError, subprocess.SubprocessError, OSError, KeyError) as error:
        print(f"FAILED {args.case}: {error}\n", file=sys.stderr)
        traceback.print_exc()
        print(run.diagnostics(), file=sys.stderr)
        return 1
    finally:
        run.stop()
    print(f"passed {args.case} (screenshots: {run.work / 'screens'})")
    if not args.keep:
        run.remove()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
