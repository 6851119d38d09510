#!/usr/bin/env python3
"""The installer file on a system without libcurl: it starts, says on stderr which library is
missing, fails at once with the error notice (code L-CURL), sends nothing, writes the cause to its
log, and ends when closed. Driven like the end-to-end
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
    clicked = time.monotonic()
    # No attempt can bring a library: the error notice follows at once, with no retries or waits.
    notice = run.installer.popup(10)
    took = time.monotonic() - clicked
    run.screen.screenshot("error-notice")
    print(f"the error notice opened {took:.1f} s after the click")
    e2e.check(took < 5, f"the failure took {took:.1f} s to be shown")
    stderr = (run.work / "installer.log").read_text(errors="replace")
    lines = [line for line in stderr.splitlines() if line.startswith(MISSING_LINE)]
    e2e.check(len(lines) == 1, f"the missing library is reported {len(lines)} times:\n{stderr}")
    print(f"stderr: {lines[0]}")
    e2e.check("install the libcurl4 or the libcurl3-gnutls package" in lines[0], f"no package named: {lines[0]}")
    e2e.check("the installation failed (L-CURL)" in stderr, f"the failure's code is not on stderr:\n{stderr}")
    e2e.check(process.poll() is None, f"the installer ended (code {process.returncode}) instead of showing the failure")
    e2e.check(not run.site.requests(), f"requests reached the site: {run.site.requests()}")
    e2e.check(not (run.home.install_dir.exists() and any(run.home.install_dir.iterdir())), "files were installed")
    # The run's log names the cause and the missing library for support.
    log = e2e.run_log(run)
    for text in ("the installation failed: L-CURL", MISSING_LINE):
        e2e.check(text in log, f"the log does not say {text!r}:\n{log}")
    print(f"log: {run.home.cache / 'VantoriaSetup/setup.log'}")
    # Closing after the failure asks nothing and ends at once.
    e2e.close_without_confirmation(run, process, notice, "system")


def main() -> int:
    parser = argparse.ArgumentParser()
    e2e.add_run_arguments(parser)
    args = parser.parse_args()
    run = e2e.Run(args, "missing_libcurl")
    passed = False
    try:
        case_missing_libcurl(run)
        print("missing_libcurl: passed")
        passed = True
        return 0
    except Exception:  # noqa: BLE001 - report everything the run saw
        traceback.print_exc()
        print(run.diagnostics())
        print("missing_libcurl: FAILED")
        return 1
    finally:
        run.stop()
        if passed and not args.keep:
            run.remove()


if __name__ == "__main__":
    sys.exit(main())
