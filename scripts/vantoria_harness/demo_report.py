#!/usr/bin/env python3
"""Prints what an installation left on this machine, for scripts/demo.sh: the product's folder,
its desktop and menu entries, its registry entries, its install record, the product's own sign
that it ran, the statistics events the local server received (decoded, signatures checked), the
check of the package's publisher signature and the last steps of the installer's log.

  python3 -m vantoria_harness.demo_report --site PREFIX --stats-key KEY [--package ZIP --signing-key FILE]

(PREFIX: the folder of the local site; KEY: the statistics signing key the installer was built
with, the build's VANTORIA_STATS_SIGNING_KEY.)
"""

from __future__ import annotations

import argparse
import os
import re
import stat
import subprocess
import sys
from pathlib import Path

from vantoria_harness import local_site

UNINSTALL_KEY = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Corvandel"
MACHINE_UNINSTALL_KEY = UNINSTALL_KEY.replace("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE")
VENDOR_KEY = "HKEY_CURRENT_USER\\Software\\TWLPRQ"


def heading(text: str) -> None:
    print(f"\n-- {text}")


def registry_sections(path: Path, wanted: list[str]) -> dict[str, list[str]]:
    found: dict[str, list[str]] = {}
    current = None
    for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
        if line.startswith("["):
            name = line.strip()[1:-1]
            current = next((w for w in wanted if w.lower() == name.lower()), None)
            if current:
                found[current] = []
        elif current and line.strip():
            found[current].append(line)
    return found


def desktop_folder(home: Path, config: Path) -> Path:
    dirs = config / "user-dirs.dirs"
    if dirs.is_file():
        m = re.search(r'^XDG_DESKTOP_DIR="?([^"\n]*)"?', dirs.read_text(errors="replace"), re.M)
        if m and m.group(1).replace("$HOME", str(home)).startswith("/"):
            return Path(m.group(1).replace("$HOME", str(home)))
    return home / "Desktop"


def report_signature(site: Path, package: Path, signing_key: Path, succeeded: bool) -> int:
    """Prints how the package's signature was checked; returns the number of problems."""
    signature = package.with_name(package.name + ".minisig")
    public_key = local_site.ensure_signing_key(signing_key)
    heading(f"the publisher's signature: {signature}")
    requests = local_site.site_requests(site)
    fetched = [r for r in requests if r.target == local_site.SIGNATURE_PATH]
    package_at = [r.msec for r in requests if r.target == local_site.PACKAGE_PATH and r.status == 200]
    comment = next((line.split(": ", 1)[1] for line in signature.read_text(encoding="utf-8").splitlines()
                    if line.startswith("trusted comment: ")), "?")
    print(f"   key {local_site.public_key_id(signing_key)} ({public_key}), the local profile's publisher key")
    print(f"   trusted comment: {comment}")
    for r in fetched:
        after = " after the package" if package_at and r.msec >= package_at[0] else ""
        print(f"   fetched by the installer{after}: {r.request} -> {r.status}")
    # The same check, made by minisign itself on the package that was served.
    verified = subprocess.run(["minisign", "-V", "-p", str(public_key), "-m", str(package), "-x", str(signature)],
                              capture_output=True, text=True)
    said = (verified.stdout + verified.stderr).strip().splitlines()
    print(f"   minisign -V with that key: {said[0] if said else f'exit {verified.returncode}'}")
    if fetched and fetched[-1].status == 200 and succeeded and verified.returncode == 0:
        print("   the signature was checked: the installer verified it (Ed25519 over the package's BLAKE2b-512 hash, "
              "key id, trusted comment) before it extracted a single file")
        return 0
    if not fetched:
        print("   (the installer did not fetch the signature)")
    elif not succeeded:
        print("   (the installation did not succeed: the signature was refused or never checked)")
    return 1


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True, type=Path)
    parser.add_argument("--stats-key", required=True)
    parser.add_argument("--package", type=Path, help="the package that was served; its .minisig lies beside it")
    parser.add_argument("--signing-key", type=Path, default=local_site.DEFAULT_SIGNING_KEY)
    args = parser.parse_args(argv)

    home = Path(os.environ.get("HOME", str(Path.home())))
    data = Path(os.environ.get("XDG_DATA_HOME") or home / ".local/share")
    config = Path(os.environ.get("XDG_CONFIG_HOME") or home / ".config")
    registry = config / "winreg/HKEY_CURRENT_USER.reg"
    problems = 0

    sections = registry_sections(registry, [UNINSTALL_KEY, VENDOR_KEY]) if registry.is_file() else {}
    # Run by root, the installer installed for every user: into the machine's folders, which the
    # demo keeps under VANTORIA_MACHINE_ROOT; a root session has no desktop link.
    machine = Path(os.environ.get("VANTORIA_MACHINE_ROOT") or "/") if os.geteuid() == 0 else None
    uninstall_key, uninstall_registry, menu = UNINSTALL_KEY, registry, data / "applications"
    install_dir = data / "Corvandel"
    links = [desktop_folder(home, config) / "Vantoria.desktop"]
    if machine is not None:
        uninstall_key, uninstall_registry = MACHINE_UNINSTALL_KEY, machine / "var/lib/winreg/HKEY_LOCAL_MACHINE.reg"
        menu, install_dir, links = machine / "usr/local/share/applications", machine / "opt/Corvandel", []
        heading(f"installed for every user of the machine (run as root; machine folders under {machine})")
        if uninstall_registry.is_file():
            sections.update(registry_sections(uninstall_registry, [uninstall_key]))
    for line in sections.get(uninstall_key, []):
        m = re.match(r'"UninstallString"="\\"(.*)/uninst\.exe\\""$', line)
        if m:
            install_dir = Path(m.group(1).replace("\\\\", "\\"))

    heading(f"the product: {install_dir}/")
    if install_dir.is_dir():
        for path in sorted(install_dir.rglob("*")):
            kind = "d" if path.is_dir() else ("x" if path.stat().st_mode & stat.S_IXUSR else "-")
            size = "" if path.is_dir() else f"{path.stat().st_size:>9}"
            print(f"   {kind} {size:>9}  {path.relative_to(install_dir)}")
    else:
        print("   (missing)")
        problems += 1

    heading("its links (Desktop Entry files)")
    for link in (*links, menu / "Vantoria/Vantoria.desktop", menu / "Vantoria/卸载.desktop"):
        if link.is_file():
            exec_line = next((l for l in link.read_text(errors="replace").splitlines() if l.startswith("Exec=")), "")
            print(f"   {link}\n      {exec_line}")
        else:
            print(f"   {link} (missing)")
            problems += 1

    heading(f"its registry entries: {uninstall_registry}" + (f" and {registry}" if uninstall_registry != registry else ""))
    for key in (uninstall_key, VENDOR_KEY):
        print(f"   [{key}]")
        for line in sections.get(key, ["(missing)"]):
            print(f"      {line}")
        problems += key not in sections

    record = install_dir / "main.ini"
    heading(f"its install record: {record}")
    if record.is_file():
        for line in record.read_text(encoding="utf-8", errors="replace").splitlines():
            print(f"      {line}")
    else:
        print("   (missing)")
        problems += 1

    ran = data / "Corvandel-demo/ran-at.txt"
    heading(f"the product ran: {ran}")
    if ran.is_file():
        for line in ran.read_text(errors="replace").splitlines()[-3:]:
            print(f"      {line}")
    else:
        print("   (not yet)")

    events = local_site.site_events(args.site, args.stats_key)
    heading(f"statistics events received ({args.site / 'logs/stats.log'})")
    print(local_site.describe_events(events) or "   (none)")
    problems += sum(1 for e in events if not e.verified)
    if args.package is not None:
        succeeded = any(e.node == "succeed" for e in events)
        problems += report_signature(args.site, args.package, args.signing_key, succeeded)
    cache = Path(os.environ.get("XDG_CACHE_HOME") or home / ".cache")
    log = cache / "VantoriaSetup/setup.log"
    heading(f"the installer's log of this run, for support: {log}")
    if log.is_file():
        steps = [line for line in log.read_text(errors="replace").splitlines() if " curl " not in line]
        for line in steps[-6:]:
            print(f"      {line[:160]}")
    else:
        print("   (missing)")
        problems += 1
    if (install_dir / "uninst.exe").is_file():
        heading(f"to remove it: {install_dir}/uninst.exe (or the menu entry 卸载)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
