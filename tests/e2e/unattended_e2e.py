#!/usr/bin/env python3
"""End-to-end tests of the unattended installation: the real installer built with the local
profile, started from a "terminal" (pipes) with --unattended and no display at all, against a real
nginx on 127.0.0.1:47443 with the test authority, in a fresh HOME.

  unattended_e2e.py --installer EXE --work DIR --stats-key KEY [--ca FILE] [--signing-key FILE] CASE

with scripts/ on PYTHONPATH (the harness package; the tests' CMake sets it). The packages, the
registry reading and the checks of the installed files and of the statistics events are the
window tests' own (installer_e2e.py, beside this file).
"""

from __future__ import annotations

import argparse
import configparser
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from installer_e2e import (SETUP_NAME, UNINSTALL_KEY, VENDOR_KEY, Failure, TestUser, check,  # noqa: E402
                           check_installed_files, check_machine_installation, check_signed_events,
                           make_package_tree, parse_reg, section)
from vantoria_harness import local_site  # noqa: E402
from vantoria_harness.local_site import Site  # noqa: E402
from vantoria_harness.window_driver import IsolatedHome, wait_until  # noqa: E402

# The exit codes the installer documents (--help, README).
EXIT_INSTALLED, EXIT_USAGE, EXIT_RUNNING = 0, 2, 3
EXIT_NOT_DELIVERED, EXIT_NOT_TRUSTED = 10, 11
EXIT_STOPPED = 130


class Run:
    """A fresh home, nginx, and the installer run as a command whose output is kept.

    Run as root (as CI does), the installer runs as a throwaway ordinary user whose home is the
    fresh one (a per-user installation), unless a case starts it as root: root installs for every
    user, with the machine folders under `machine_root` (the local profile's
    VANTORIA_MACHINE_ROOT), never in the system's own."""

    def __init__(self, args, name: str):
        self.args = args
        self.work = Path(args.work).resolve() / f"unattended-{name}"
        if self.work.exists():
            shutil.rmtree(self.work)
        self.work.mkdir(parents=True)
        # What another account must reach lies in a folder everyone can pass through.
        self.area = Path(tempfile.mkdtemp(prefix="vantoria-unattended-", dir="/tmp"))
        self.area.chmod(0o755)
        self.machine_root = self.area / "machine"
        self.machine_root.mkdir(mode=0o755)
        self.user: TestUser | None = None
        if os.geteuid() == 0:
            self.home = IsolatedHome.create(self.area, "home-")
            self.user = TestUser(self.home.home)
            self.user.give(self.home.root)
        else:
            self.home = IsolatedHome.create(self.work, "home-")
        self.root_home: IsolatedHome | None = None
        self.site: Site | None = None
        self.processes: list[subprocess.Popen] = []
        self.setup_exe = self.area / SETUP_NAME
        self.cleanups: list = []
        try:
            os.link(args.installer, self.setup_exe)
        except OSError:
            shutil.copy2(args.installer, self.setup_exe)

    def start_site(self, package: Path | None, package_status: int = 200, limit_rate: str = "",
                   served: Path | None = None) -> None:
        local_site.ensure_test_ca(Path(self.args.ca))
        signature = local_site.sign_package(package, Path(self.args.signing_key)) if package is not None else None
        self.site = Site(self.work / "nginx", Path(self.args.ca), served or package, package_status, limit_rate,
                         signature, stats_key=self.args.stats_key)
        self.site.start(port_wait=20)

    @property
    def env(self) -> dict:
        env = self.home.environment("")
        # No display of any kind: the unattended run must not need one.
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"):
            env.pop(name, None)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        env["VANTORIA_MACHINE_ROOT"] = str(self.machine_root)
        return env

    def shared_folder(self, name: str) -> Path:
        """A folder of the run that the installer's account may write."""
        folder = self.area / name
        folder.mkdir()
        if self.user is not None:
            self.user.give(folder)
        return folder

    def start(self, *args: str, label: str = "run", extra_env: dict | None = None, env: dict | None = None,
              as_root: bool = False, stdout=None) -> subprocess.Popen:
        account = {}
        if self.user is not None and not as_root:
            account = {"user": self.user.uid, "group": self.user.gid, "extra_groups": []}
        process = subprocess.Popen([str(self.setup_exe), *args], env={**(env or self.env), **(extra_env or {})},
                                   cwd=self.home.home,
                                   stdin=subprocess.DEVNULL, stdout=stdout or open(self.work / f"{label}.out", "wb"),
                                   stderr=open(self.work / f"{label}.err", "wb"), start_new_session=True, **account)
        self.processes.append(process)
        return process

    def output(self, label: str = "run") -> tuple[str, str]:
        return ((self.work / f"{label}.out").read_text(errors="replace"),
                (self.work / f"{label}.err").read_text(errors="replace"))

    def run(self, *args: str, label: str = "run", timeout: float = 90, extra_env: dict | None = None,
            env: dict | None = None, as_root: bool = False) -> tuple[int, str, str]:
        process = self.start(*args, label=label, extra_env=extra_env, env=env, as_root=as_root)
        try:
            code = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"VantoriaSetup {' '.join(args)} did not end within {timeout:.0f} s") from None
        return (code, *self.output(label))

    def marker_lines(self) -> list[str]:
        """What the stand-in product noted of its starts (installer_e2e.PRODUCT)."""
        marker = self.home.home / "brellix-ran.txt"
        return marker.read_text().splitlines() if marker.is_file() else []

    def events(self):
        return self.site.events() if self.site else []

    def nodes(self) -> list[str]:
        return [e.node for e in self.site.events()] if self.site else []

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
        for cleanup in self.cleanups:
            cleanup()
        if self.user is not None:
            self.user.remove()

    def remove(self) -> None:
        """Removes what the run left, once it passed."""
        self.home.remove()
        shutil.rmtree(self.area, ignore_errors=True)

    def diagnostics(self) -> str:
        parts = [f"work folder: {self.work}"]
        if self.site is not None:
            parts.append(self.site.logs())
            parts.append("statistics events:\n" + local_site.describe_events(self.site.events()))
        for log in sorted([*self.work.glob("*.out"), *self.work.glob("*.err")]):
            parts.append(f"--- {log.name}\n{log.read_text(errors='replace')[-4000:]}")
        return "\n".join(parts)


def check_nothing_installed(run: Run, install_dir: Path | None = None) -> None:
    install_dir = install_dir or run.home.install_dir
    installed = list(install_dir.rglob("*")) if install_dir.exists() else []
    check(not installed, f"files were installed: {installed}")
    check(not run.home.registry_file.exists() or not section(parse_reg(run.home.registry_file), UNINSTALL_KEY),
          "an uninstall entry was written")
    links = [p for p in (run.home.desktop, run.home.menu) if p.exists() and any(p.rglob("*.desktop"))]
    check(not links, f"links were made in {links}")


def check_links(run: Run, install_dir: Path) -> None:
    for link, target in ((run.home.desktop / "Vantoria.desktop", "Brellix.exe"),
                         (run.home.menu / "Vantoria/Vantoria.desktop", "Brellix.exe"),
                         (run.home.menu / "Vantoria/卸载.desktop", "uninst.exe")):
        check(link.is_file(), f"the entry {link} is missing")
        check(str(install_dir / target) in link.read_text(encoding="utf-8"), f"{link} does not start {target}")


def check_record(run: Run, install_dir: Path) -> None:
    record = configparser.RawConfigParser()
    record.optionxform = str
    record.read_string((install_dir / "main.ini").read_text(encoding="utf-8-sig"))
    check(record["info"]["setup"] == SETUP_NAME, f"main.ini setup {record['info']['setup']}")
    entry = section(parse_reg(run.home.registry_file), UNINSTALL_KEY)
    check(entry.get("UninstallString") == f'"{install_dir}/uninst.exe"', f"uninstall entry: {entry}")


# --- the cases -------------------------------------------------------------------------------------------------------

def case_whole_install(run: Run) -> None:
    tree = make_package_tree(run.work / "package")
    run.start_site(local_site.make_package(tree, run.work / "package.zip"))
    code, out, err = run.run("--unattended")
    check(code == EXIT_INSTALLED, f"exit code {code}\n{out}{err}")
    install_dir = run.home.install_dir
    check_installed_files(tree, install_dir)
    check_record(run, install_dir)
    check_links(run, install_dir)
    check(not run.marker_lines(), "the product was started without --launch")
    check_signed_events(run.site.events(), [("inst", ""), ("install", "inst"), ("succeed", "install")])
    # Output: a pipe is no terminal, so plain lines, one per stage, and nothing on stderr.
    for line in (f"Installing Vantoria into {install_dir}/", "Downloading the package", "Putting the files in place",
                 "Registered the uninstall entry and the install record", "Made the menu and desktop entries",
                 f"Installed into {install_dir}/"):
        check(line in out.splitlines(), f"no line {line!r} in the output:\n{out}")
    check("\r" not in out and "\x1b" not in out, f"terminal controls in plain output: {out!r}")
    problems = [line for line in err.splitlines() if line.startswith("VantoriaSetup:")]
    check(not problems, f"problems reported by a successful run: {problems}")
    check(not (run.home.cache / "tmp/Corvandel.zip").exists(), "the package file was left behind")


def case_custom_dir_and_launch(run: Run) -> None:
    tree = make_package_tree(run.work / "package")
    run.start_site(local_site.make_package(tree, run.work / "package.zip"))
    chosen = run.shared_folder("我的 软件")
    # The installation needs no display; the product, a desktop program, is started only where a
    # session could show it (the stand-in product only notes that it ran).
    code, out, err = run.run("--unattended", f"--dir={chosen}", "--launch", extra_env={"DISPLAY": ":97"})
    check(code == EXIT_INSTALLED, f"exit code {code}\n{out}{err}")
    check_installed_files(tree, chosen / "Corvandel")
    check(not run.home.install_dir.exists(), "files went into the default folder as well")
    check_record(run, chosen / "Corvandel")
    lines = wait_until(lambda: run.marker_lines(), 10, what="the product's marker file")
    check(f"cwd={chosen}/Corvandel" in lines[0], f"the product's working folder: {lines[0]}")
    check("not started" not in err, f"stderr: {err}")


def case_output_closed(run: Run) -> None:
    # `VantoriaSetup --unattended | head -1`: the reader goes away after the first line.
    tree = make_package_tree(run.work / "package", large_bytes=512 * 1024)
    run.start_site(local_site.make_package(tree, run.work / "package.zip"))
    process = run.start("--unattended", label="closed", stdout=subprocess.PIPE)
    process.stdout.readline()
    process.stdout.close()
    try:
        code = process.wait(timeout=90)
    except subprocess.TimeoutExpired:
        raise Failure("the run did not end") from None
    check(code == EXIT_INSTALLED, f"exit code {code} once the output's reader had gone")
    check_installed_files(tree, run.home.install_dir)
    check_record(run, run.home.install_dir)


def case_machine_install(run: Run) -> None:
    # Root installing for every user, started through sudo by the test user, from a terminal of
    # their desktop session (the product is started as that user).
    check(run.user is not None, "this case needs root (an installation for every user)")
    tree = make_package_tree(run.work / "package")
    run.start_site(local_site.make_package(tree, run.work / "package.zip"))
    run.root_home = IsolatedHome.create(run.work, "root-home-")
    env = run.root_home.environment("")
    env.pop("DISPLAY", None)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    env.update({"VANTORIA_MACHINE_ROOT": str(run.machine_root), "SUDO_UID": str(run.user.uid), "DISPLAY": ":97"})
    code, out, err = run.run("--unattended", "--launch", env=env, as_root=True)
    install_dir = run.machine_root / "opt/Corvandel"
    check(code == EXIT_INSTALLED, f"exit code {code}\n{out}{err}")
    check(f"Installing Vantoria into {install_dir}/" in out.splitlines(), f"output:\n{out}")
    check_machine_installation(run, tree, install_dir)  # type: ignore[arg-type]
    machine_id = section(parse_reg(run.home.registry_file), VENDOR_KEY).get("mn", "")
    events = run.site.events()
    check_signed_events(events, [("inst", ""), ("install", "inst"), ("succeed", "install")])
    check(events[0].data["mac"] == machine_id, "the events do not carry the test user's machine identifier")


def case_failed_download(run: Run) -> None:
    run.start_site(None, package_status=404)
    code, out, err = run.run("--unattended")
    check(code == EXIT_NOT_DELIVERED, f"exit code {code}, expected {EXIT_NOT_DELIVERED}\n{out}{err}")
    check("the installation failed: the package could not be downloaded [D-404] (exit code 10)" in err,
          f"stderr:\n{err}")
    check("VantoriaSetup: the log for support: " in err, f"stderr names no log:\n{err}")
    check_nothing_installed(run)
    check_signed_events(run.site.events(), [("inst", ""), ("install", "inst"), ("error", "install")])


def case_untrusted_package(run: Run) -> None:
    tree = make_package_tree(run.work / "package")
    package = local_site.make_package(tree, run.work / "package.zip")
    changed = bytearray(package.read_bytes())
    changed[len(changed) // 2] ^= 0x01
    served = run.work / "served.zip"
    served.write_bytes(changed)
    run.start_site(package, served=served)
    code, out, err = run.run("--unattended")
    check(code == EXIT_NOT_TRUSTED, f"exit code {code}, expected {EXIT_NOT_TRUSTED}\n{out}{err}")
    check("the installation failed: the package is not signed by the publisher [S-SIG] (exit code 11)" in err,
          f"stderr:\n{err}")
    check_nothing_installed(run)
    check(not (run.home.cache / "tmp/Corvandel.zip").exists(), "the refused package was left behind")
    check_signed_events(run.site.events(), [("inst", ""), ("install", "inst"), ("error", "install")])


def case_bad_arguments(run: Run) -> None:
    tree = make_package_tree(run.work / "package")
    run.start_site(local_site.make_package(tree, run.work / "package.zip"))
    blocker = run.shared_folder("blocked") / "a-file"
    blocker.write_text("not a folder\n")
    cases = [
        (["--unattended", "--silent"], "unknown option --silent"),
        (["--unattended", "--dir"], "--dir needs a value"),
        (["--unattended", "--dir=relative/folder"], "--dir needs an absolute folder"),
        (["--dir=/tmp"], "--dir and --launch go with --unattended"),
        (["--unattended", f"--dir={blocker}/inside"], f"the install folder {blocker}/inside/Corvandel/ cannot be used"),
    ]
    for number, (args, says) in enumerate(cases):
        code, out, err = run.run(*args, label=f"bad-{number}", timeout=20)
        check(code == EXIT_USAGE, f"{args}: exit code {code}, expected {EXIT_USAGE}\n{out}{err}")
        check(says in err and err.startswith("VantoriaSetup: "), f"{args}: stderr does not say {says!r}:\n{err}")
        check(out == "", f"{args}: output on stdout:\n{out}")
    # Before anything was fetched or sent, and nothing written for this user.
    check(run.site.requests() == [], f"requests of a refused command line: {run.site.requests()}")
    check(not run.home.registry_file.exists(), "the registry file was written")
    check_nothing_installed(run)
    # What prints and exits 0.
    # The licence is the one the window shows for the desktop's language.
    for args, says, lang in ((["--help"], "Exit codes:", "C.UTF-8"), (["--version"], "VantoriaSetup ", "C.UTF-8"),
                             (["--licence"], "软件许可及用户服务协议", "zh_CN.UTF-8"),
                             (["--licence"], "Vantoria Software Licence and User Service Agreement", "C.UTF-8")):
        code, out, err = run.run(*args, label="info", timeout=20, extra_env={"LANGUAGE": lang.split(".")[0], "LANG": lang, "LC_ALL": lang})
        check(code == 0 and says in out and err == "", f"{args}: exit code {code}, stdout {out[:300]!r}, stderr {err!r}")


def start_slow_run(run: Run) -> tuple[Path, subprocess.Popen]:
    """An unattended run whose download takes about half a minute, once its first percentage is out."""
    tree = make_package_tree(run.work / "package", large_bytes=3 * 1024 * 1024)
    run.start_site(local_site.make_package(tree, run.work / "package.zip"), limit_rate="100k")
    process = run.start("--unattended", label="slow")
    wait_until(lambda: "Downloading the package:" in run.output("slow")[0] or process.poll() is not None, 30,
               interval=0.1, what="the download's first percentage")
    check(process.poll() is None, f"the run ended before its download did:\n{run.output('slow')}")
    return tree, process


def case_second_copy(run: Run) -> None:
    _, first = start_slow_run(run)
    code, out, err = run.run("--unattended", label="second", timeout=20)
    check(code == EXIT_RUNNING, f"the second copy's exit code {code}, expected {EXIT_RUNNING}\n{out}{err}")
    check("another copy of the installer is running" in err, f"the second copy's stderr:\n{err}")
    check(first.poll() is None, "the first copy ended")
    check(run.nodes() == ["inst", "install"], f"events: {run.nodes()}")


def case_interrupt_then_rerun(run: Run) -> None:
    tree, process = start_slow_run(run)
    check(not any(r.target == local_site.PACKAGE_PATH for r in run.site.requests()),
          "the download had already ended: the package is not slow enough")
    process.send_signal(signal.SIGINT)
    try:
        code = process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure("Ctrl-C did not end the run within 10 s") from None
    out, err = run.output("slow")
    check(code == EXIT_STOPPED, f"exit code after Ctrl-C {code}, expected {EXIT_STOPPED}\n{out}{err}")
    check("stopping; nothing is installed" in err and "[X-STOP] (exit code 130)" in err, f"stderr after Ctrl-C:\n{err}")
    check(any((run.home.cache / "tmp").glob("Corvandel.zip.part*")) or (run.home.cache / "tmp/Corvandel.zip.part").exists(),
          "the part that arrived was not kept for the next run")
    check_nothing_installed(run)
    check("error" not in run.nodes() and "iclose" not in run.nodes(), f"events after Ctrl-C: {run.nodes()}")

    # The next run, on a fast site, completes.
    # The same file (nginx's ETag is its time and size), served at full speed.
    served = run.site.prefix / "www" / local_site.PACKAGE_PATH.lstrip("/")
    served_time = served.stat().st_mtime_ns
    run.site.stop()
    run.site.limit_rate = ""
    run.site.start(port_wait=20)
    os.utime(served, ns=(served_time, served_time))
    code, out, err = run.run("--unattended", label="rerun")
    check(code == EXIT_INSTALLED, f"the rerun's exit code {code}\n{out}{err}")
    check_installed_files(tree, run.home.install_dir)
    check_record(run, run.home.install_dir)
    check(not (run.home.cache / "tmp/Corvandel.zip.part").exists(), "a partial download was left behind")
    package = [r.status for r in run.site.requests() if r.target == local_site.PACKAGE_PATH]
    check(package[-1] == 206, f"the rerun did not continue the download: package requests {package}")


CASES = {
    "whole_install": case_whole_install,
    "custom_dir_and_launch": case_custom_dir_and_launch,
    "output_closed": case_output_closed,
    "machine_install": case_machine_install,
    "failed_download": case_failed_download,
    "untrusted_package": case_untrusted_package,
    "bad_arguments": case_bad_arguments,
    "second_copy": case_second_copy,
    "interrupt_then_rerun": case_interrupt_then_rerun,
}


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--ca", default=str(local_site.DEFAULT_CA))
    parser.add_argument("--signing-key", default=str(local_site.DEFAULT_SIGNING_KEY))
    parser.add_argument("--stats-key", required=True, help="the build's VANTORIA_STATS_SIGNING_KEY")
    parser.add_argument("--keep", action="store_true", help="keep the work folder after a pass")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args(argv)
    for tool in ("zip", "minisign", local_site.NGINX):
        if shutil.which(tool) is None:
            print(f"missing tool: {tool} (scripts/install-deps.sh installs it)", file=sys.stderr)
            return 1
    run = Run(args, args.case)
    try:
        CASES[args.case](run)
    except (Failure, local_site.SiteError, subprocess.SubprocessError, OSError, KeyError) as error:
        print(f"FAILED {args.case}: {error}\n", file=sys.stderr)
        traceback.print_exc()
        print(run.diagnostics(), file=sys.stderr)
        return 1
    finally:
        run.stop()
    print(f"passed unattended {args.case}")
    if not args.keep:
        run.remove()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
