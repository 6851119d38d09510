#!/usr/bin/env python3
"""Runs the installer through a whole installation without a person: in an Xvfb of its own,
clicking its controls where the toolkit's layout puts them, and saving a screenshot of every
page it passes. Used by scripts/demo.sh when there is no display.

  python3 -m vantoria_harness.demo_drive --installer EXE --render-tool EXE --skin DIR --shots DIR --site PREFIX

(PREFIX: the folder of the local site the installer talks to, for its statistics events.)
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from vantoria_harness import local_site
from vantoria_harness.window_driver import DriverError, Installer, Layout, Screen, Xvfb, language_folder, wait_until

REPO = Path(__file__).resolve().parents[2]

WELCOME, CUSTOM, PROGRESS, FINISH, LICENCE = range(5)


def drive(args, screen: Screen, installer: Installer, process: subprocess.Popen) -> None:
    def step(text: str) -> None:
        print(f"   {text}", flush=True)

    installer.wait_shown()
    installer.wait_page(WELCOME, 10)
    step(f"welcome page        {screen.screenshot('welcome')}")
    # The start-up report goes out a second after the window opened; wait for it so the events
    # arrive in their usual order.
    wait_until(lambda: any(e.node == "inst" for e in local_site.site_events(args.site, None)), 15,
               what='the "inst" statistics event')
    installer.click("btn_user", WELCOME)
    installer.wait_page(LICENCE, 10)
    step(f"licence page        {screen.screenshot('licence')}")
    installer.click("opt_back", LICENCE)
    installer.wait_page(WELCOME, 10)
    installer.click("opt_custom", WELCOME)
    installer.wait_page(CUSTOM, 10)
    step(f"custom install page {screen.screenshot('custom')}")
    installer.click("installPage", CUSTOM)
    if installer.wait_page((PROGRESS, FINISH), 10) == PROGRESS:
        step(f"progress page       {screen.screenshot('progress')}")
    installer.wait_page(FINISH, 120)
    time.sleep(1.0)  # the product's own window opens beside the installer
    step(f"finish page         {screen.screenshot('finish')}")
    installer.click("openmain", FINISH)  # "安装完成": starts the product once more and ends
    code = process.wait(timeout=30)
    time.sleep(1.5)
    step(f"product window      {screen.screenshot('product')}")
    step(f"installer exit code {code}")
    if code != 0:
        raise DriverError(f"the installer exited with code {code}")


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True, type=Path)
    parser.add_argument("--render-tool", required=True, type=Path)
    parser.add_argument("--skin", required=True, type=Path)
    parser.add_argument("--shots", required=True, type=Path)
    parser.add_argument("--site", required=True, type=Path)
    args = parser.parse_args(argv)

    for old in args.shots.glob("*.png"):
        old.unlink()
    args.shots.mkdir(parents=True, exist_ok=True)
    xvfb = Xvfb(args.shots / "xvfb.log")
    process = None
    with tempfile.TemporaryDirectory(prefix="vantoria-demo-") as work:
        try:
            display = xvfb.start()
            print(f"   Xvfb on display {display}", flush=True)
            screen = Screen(display, args.shots)
            env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11", NO_AT_BRIDGE="1")
            # The installer speaks the desktop's language: its controls are looked for where
            # that language's texts put them, and the local profile's English licence is the one an
            # English desktop reads.
            language = language_folder(env)
            licence = REPO / ("resources/licence.txt" if language.endswith("zh_CN") else "product/profiles/licence_en_US.txt")
            installer = Installer(screen, Layout(args.render_tool, args.skin, Path(work), licence=licence,
                                                 language=language))
            env.pop("WAYLAND_DISPLAY", None)
            log = open(args.shots / "installer.log", "wb")
            process = subprocess.Popen([str(args.installer)], env=env, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=log, start_new_session=True)
            log.close()
            drive(args, screen, installer, process)
            return 0
        except (DriverError, OSError, subprocess.SubprocessError) as error:
            print(f"demo_drive: {error}", file=sys.stderr)
            if process is not None:
                print(f"   installer output: {args.shots / 'installer.log'}", file=sys.stderr)
            return 1
        finally:
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
            (args.shots / "current-window.png").unlink(missing_ok=True)
            xvfb.stop()  # the product's windows go with their display


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
