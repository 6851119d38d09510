#!/usr/bin/env python3
"""The installer file on a system without libcurl: it starts, says on stderr which library is
missing, sends nothing, does not freeze, and still ends when closed. Driven like the end-to-end
tests (it reuses their machinery); run by scripts/clean-system-test.sh with the installer wrapped
so that it runs inside the clean system.

  missing_libcurl.py --installer EXE --render-tool EXE --skin DIR --work DIR --stats-key KEY [--ca FILE]

with scripts/ and tests/e2e on PYTHONPATH.
"""

from __future__ import annotations

import argparse
import sys
import time
import traceback

import installer_e2e as e2e  # tests/e2e, which clean-system-test.sh puts on PYTHONPATH
from vantoria_harness import local_site
from vantoria_harness.window_driver import wait_until

MISSING_LINE = "libcurl is missing ("


def case_missing_libcurl(run: e2e.Run) -> None:
    tree = e2e.make_package_tree(run.work / "package")
    run.start(local_site.make_package(tree, run.work / "package.zip"))
    process = run.launch()
    run.installer.wait_shown()
    run.installer.wait_page(e2e.PAGE_WELCOME, 10)
    run.screen.screenshot("welcome")
    # No start-up report can arrive here: press install straight away.
    run.installer.click("installPage", e2e.PAGE_WELCOME)
    log = run.work / "installer.log"
    wait_until(lambda: MISSING_LINE in log.read_text(errors="replace"), 20, what="the missing-libcurl line on stderr")
    lines = [line for line in log.read_text(errors="replace").splitlines() if MISSING_LINE in line]
    print(f"stderr: {lines[0]}")
    e2e.check(len(lines) == 1, f"the missing library is reported {len(lines)} times")
    time.sleep(2.0)  # time for anything that would follow: a retry, a report, a freeze
    run.screen.screenshot("after-failure")
    e2e.check(process.poll() is None, f"the installer ended (code {process.returncode}) instead of showing the failure")
    page = run.installer.visible_page()
    popup = run.installer.find_popup()
    print(f"window after the failure: page {page}, {'a popup is open' if popup else 'no popup'}")
    e2e.check(not run.site.requests(), f"requests reached the site: {run.site.requests()}")
    e2e.check(not (run.home.install_dir.exists() and any(run.home.install_dir.iterdir())), "files were installed")

    if popup is None:
        # The exit confirmation still works, and the "iclose" report it sends gives up at once.
        e2e.confirm_exit(run, process)
        started = time.monotonic()
        code = run.wait_exit(process, 15)
        print(f"closed through the exit confirmation: exit code {code} after {time.monotonic() - started:.1f} s")
        e2e.check(code == 0, f"exit code {code}")


def main() -> int:
    parser = argparse.ArgumentParser()
    e2e.add_run_arguments(parser)
    args = parser.parse_args()
    run = e2e.Run(args, "missing_libcurl")
    try:
        case_missing_libcurl(run)
        print("missing_libcurl: passed")
        return 0
    except Exception:  # noqa: BLE001 - report everything the run saw
        traceback.print_exc()
        print(run.diagnostics())
        print("missing_libcurl: FAILED")
        return 1
    finally:
        run.stop()


if __name__ == "__main__":
    sys.exit(main())
