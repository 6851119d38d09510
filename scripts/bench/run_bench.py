#!/usr/bin/env python3
"""Runs the installer's benchmarks and writes docs/BENCHMARKS.md (scripts/bench.sh calls it after
building; run that instead).

Every figure is a ratio against a peer measured in the same run, on the same input, alternating
with it: the machine is shared and noisy, a ratio much less so. Each measured program runs
--reps times after one warm-up run that is not counted; the median is reported with the spread
(lowest and highest). Exits 1 when a row misses its target.

  run_bench.py --build DIR --data DIR [--release FILE] [--reps N] [--out FILE] [--rows extract,download,...]
               [--signing-key FILE]

Every package the local site serves is signed with the local signing key (the build's
VANTORIA_LOCAL_SIGNING_KEY), as the local profile's installer requires.
"""

from __future__ import annotations

import argparse
import datetime
import json
import os
import platform
import resource
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
from dataclasses import dataclass, field
from pathlib import Path

from vantoria_harness import local_site, window_driver

SCRIPTS = Path(__file__).resolve().parent.parent
REPO = SCRIPTS.parent

CA = local_site.DEFAULT_CA
URL = f"https://{local_site.HOST}:{local_site.PORT}{local_site.PACKAGE_PATH}"
ROWS = ("extract", "commit", "download", "install", "overlap", "link", "scale", "signed", "difference", "memory",
        "frame", "release", "updates", "stall")
signing_key = local_site.DEFAULT_SIGNING_KEY  # --signing-key
# Rows whose target lies within 5 % of their peer run at least this often: at 5 runs their ratio
# moved by 0.05-0.08 between runs of the same code. They are quick.
CLOSE_REPS = 21
# The whole installation's runs came in two kinds: about one in five took two to three times as
# long in every step that writes (perf: the kernel setting up large page-cache folios,
# init_pages_in_batches, for the streaming decoders' writes of whole entries of megabytes, since
# written in pieces of 64 KiB), and such runs came in bunches. These rows run at least this often,
# so that one run's median does not rest on a few.
WHOLE_REPS = 11
# The commit alone may cost at most this share of the peer's whole extraction over an existing
# install. It is part of the extraction rows' figure (whose target over an existing install is
# 0.70), so it must leave most of that to the staging, which writes every byte.
COMMIT_LIMIT = 0.50


# --- measuring -----------------------------------------------------------------------------------

@dataclass
class Series:
    """One program's repeated measurements."""
    label: str
    values: list[float] = field(default_factory=list)

    @property
    def median(self) -> float:
        return statistics.median(self.values) if self.values else float("nan")

    def describe(self, unit: str, scale: float = 1.0, digits: int = 3) -> str:
        if not self.values:
            return "no value"
        lo, hi = min(self.values) * scale, max(self.values) * scale
        return (f"{self.median * scale:.{digits}f} {unit} (range {lo:.{digits}f}-{hi:.{digits}f}, "
                f"spread {100 * (max(self.values) - min(self.values)) / self.median:.0f} %, n={len(self.values)})")


@dataclass
class Row:
    what: str
    ours: str
    peers: str
    target: str
    result: str = ""          # the table's figure: ratio or value
    passed: bool = False
    details: list[str] = field(default_factory=list)


def say(text: str) -> None:
    print(text, flush=True)


def announce(row: Row, what: str, ratio: float) -> None:
    """Prints a finished row's ratio, verdict and details as the run goes."""
    say(f"   ratio {what} = {ratio:.3f}  {'met' if row.passed else 'MISSED'}")
    for line in row.details:
        say(f"   {line}")


def run_timed(argv: list[str], env: dict | None = None, cwd: Path | None = None) -> tuple[float, str]:
    start = time.perf_counter()
    done = subprocess.run(argv, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, argv))} failed ({done.returncode}):\n"
                           f"{done.stderr.decode(errors='replace')[-2000:]}")
    return seconds, done.stdout.decode(errors="replace")


def settle() -> None:
    """Writes back what the previous run left dirty, so that no run pays for another's."""
    subprocess.run(["sync"], check=False)


def rotate(items: list, k: int) -> list:
    k %= len(items)
    return items[k:] + items[:k]


def fresh(folder: Path) -> Path:
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


# --- the rows --------------------------------------------------------------------------------------

def extraction_rows(build: Path, data: Path, work: Path, reps: int) -> list[Row]:
    bench = str(build / "bench/vantoria_bench")
    package = data / "extract.zip"
    temp = fresh(work / "extract-temp")
    py = "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])"
    tools = {
        "ours (ExtractPackage)": lambda out: [bench, "extract", str(package), str(out), str(temp)],
        "bsdtar -xf": lambda out: ["bsdtar", "-xf", str(package), "-C", str(out)],
        "unzip -o": lambda out: ["unzip", "-q", "-o", str(package), "-d", str(out)],
        "Python zipfile": lambda out: [sys.executable, "-c", py, str(package), str(out)],
    }
    rows = []
    for mode in ("into an empty folder", "over an existing install"):
        say(f"== extraction {mode}")
        series = {name: Series(name) for name in tools}
        flush = Series("ours: the flush pass (syncfs) after extraction")
        outs = {name: work / f"extract-{i}" for i, name in enumerate(tools)}
        if mode.startswith("over"):
            for name, make in tools.items():  # the install each tool then extracts over
                run_timed(make(fresh(outs[name])))
        for rep in range(reps + 1):
            for name in rotate(list(tools), rep):
                out = outs[name]
                if mode.startswith("into"):
                    fresh(out)
                settle()
                seconds, printed = run_timed(tools[name](out))
                if name.startswith("ours"):
                    # The installer flushes once before it registers anything; the peers never do,
                    # so the flush is measured on its own and left out of the comparison.
                    flushed = json.loads(printed.strip().splitlines()[-1])["flush_seconds"]
                    seconds -= flushed
                    if rep > 0:
                        flush.values.append(flushed)
                if rep > 0:
                    series[name].values.append(seconds)
        for out in outs.values():
            shutil.rmtree(out, ignore_errors=True)
        ours = series["ours (ExtractPackage)"]
        peers = [s for n, s in series.items() if not n.startswith("ours")]
        fastest = min(peers, key=lambda s: s.median)
        ratio = ours.median / fastest.median
        limit = 0.60 if mode.startswith("into") else 0.70
        row = Row(f"Extracting the ~100 MB package {mode}", "the extraction procedure (`install::ExtractPackage`)",
                  "`bsdtar -xf`, `unzip -o`, Python's `zipfile`",
                  f"at most {limit:.2f} × the fastest peer's time (ratio ≤ {limit:.2f})")
        row.passed = ratio <= limit
        row.result = f"{ratio:.2f} × {fastest.label}"
        row.details = [f"{s.label}: {s.describe('s')}" for s in series.values()]
        row.details.append(f"{flush.label}, not in the ratio (the peers do not flush): {flush.describe('s')}")
        announce(row, f"ours / fastest peer ({fastest.label})", ratio)
        rows.append(row)
    return rows


def start_site(work: Path, package: Path, stats_delay: float = 0.0) -> local_site.Site:
    """nginx serving `package` and its signature by the local signing key; its statistics
    endpoint answers after `stats_delay` seconds."""
    signature = local_site.sign_package(package, signing_key)
    site = local_site.Site(work / "site", CA, package, signature=signature, stats_delay=stats_delay)
    shutil.rmtree(site.prefix, ignore_errors=True)
    site.start(port_wait=900)  # the tests of others may hold the fixed port for a while
    return site


def commit_row(build: Path, data: Path, work: Path, reps: int) -> Row:
    """The commit alone, over an existing install: the journal, the renames, the flushes, the
    replaced files removed. The entries are staged and their data flushed before the clock starts."""
    bench = str(build / "bench/vantoria_bench")
    package = data / "extract.zip"
    temp = fresh(work / "commit-temp")
    ours_out, peer_out = work / "commit-ours", work / "commit-bsdtar"
    say("== the commit alone")
    run_timed([bench, "extract", str(package), str(fresh(ours_out)), str(temp)])  # the install committed over
    run_timed(["bsdtar", "-xf", str(package), "-C", str(fresh(peer_out))])
    ours = Series("ours: the commit alone (journal, renames, flushes, replaced files removed)")
    peer = Series("bsdtar -xf over an existing install")
    renames = 0
    for rep in range(reps + 1):
        for name in rotate(["ours", "peer"], rep):
            settle()
            if name == "ours":
                _, printed = run_timed([bench, "commit", str(package), str(ours_out), str(temp)])
                line = json.loads(printed.strip().splitlines()[-1])
                seconds, renames = line["seconds"], line["renames"]
            else:
                seconds, _ = run_timed(["bsdtar", "-xf", str(package), "-C", str(peer_out)])
            if rep > 0:
                (ours if name == "ours" else peer).values.append(seconds)
    for out in (ours_out, peer_out, temp):
        shutil.rmtree(out, ignore_errors=True)
    ratio = ours.median / peer.median
    limit = COMMIT_LIMIT
    row = Row("Committing the ~100 MB package's 2,000 staged entries over an existing install",
              "the commit alone (`install::CommitPackage`: journal, renames, flushes, replaced files removed)",
              "`bsdtar -xf` extracting the same package over an existing install",
              f"at most {limit:.2f} × the peer's whole extraction (ratio ≤ {limit:.2f})")
    row.passed = ratio <= limit
    row.result = f"{ratio:.2f} × bsdtar -xf"
    row.details = [f"{ours.label}: {ours.describe('s')}", f"{peer.label}: {peer.describe('s')}",
                   f"renames: {renames}; the staged data is flushed before the clock starts, so the "
                   "commit's own first flush finds only what the commit itself wrote"]
    announce(row, "the commit / bsdtar -xf", ratio)
    return row


def download_row(build: Path, data: Path, work: Path, reps: int) -> Row:
    say("== download of the 512 MB package over HTTPS on loopback")
    bench = str(build / "bench/vantoria_bench")
    package = data / "download.zip"
    target = work / "download.bin"
    ours, curl = Series("ours (HttpClient::DownloadFile)"), Series("curl -o")
    updates = []
    site = start_site(work, package)
    try:
        programs = {
            ours.label: [bench, "download", URL, str(CA), str(target)],
            curl.label: ["curl", "-sS", "--fail", "--cacert", str(CA), "-o", str(target), URL],
        }
        for rep in range(reps + 1):
            for name in rotate(list(programs), rep):
                target.unlink(missing_ok=True)
                settle()
                seconds, out = run_timed(programs[name])
                if target.stat().st_size != package.stat().st_size:
                    raise RuntimeError(f"{name} downloaded {target.stat().st_size} bytes")
                if rep > 0:
                    (ours if name == ours.label else curl).values.append(seconds)
                    if name == ours.label:
                        updates.append(json.loads(out.strip().splitlines()[-1])["ui_updates"])
    finally:
        site.stop()
        target.unlink(missing_ok=True)
    ratio = ours.median / curl.median
    row = Row("Downloading a 512 MB package from nginx over HTTPS on loopback",
              "`HttpClient::DownloadFile` with the job's progress function", "`curl -o` with the same trust store",
              "within 5 % of curl (ratio ≤ 1.05)")
    row.passed = ratio <= 1.05
    row.result = f"{ratio:.2f}"
    row.details = [f"{ours.label}: {ours.describe('s')}", f"{curl.label}: {curl.describe('s')}",
                   f"package: {package.stat().st_size / 1e6:.0f} MB; progress values reaching the stand-in UI "
                   f"thread per download: {', '.join(map(str, updates))}"]
    announce(row, "ours / curl", ratio)
    return row


def cpu_seconds() -> float:
    """User and system time of every ended child process so far."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def install_rows(build: Path, data: Path, work: Path, reps: int) -> list[Row]:
    """The whole installation against curl then bsdtar: its time, and the processor time it takes."""
    say("== whole installation without the window")
    bench = str(build / "bench/vantoria_bench")
    package = data / "extract.zip"
    ours, pair = Series("ours (InstallJob::Run, unsigned)"), Series("curl -o, then bsdtar -xf")
    cpu = {ours.label: Series("ours, processor time (user + system, every thread)"),
           pair.label: Series("curl -o, then bsdtar -xf, processor time (user + system, both programs)")}
    site = start_site(work, package)
    try:
        for rep in range(reps + 1):
            for name in rotate([ours.label, pair.label], rep):
                home = window_driver.IsolatedHome.create(work, "bench-home-")
                try:
                    env = home.environment("")
                    env.pop("DISPLAY", None)
                    settle()
                    before = cpu_seconds()
                    if name == ours.label:
                        seconds, out = run_timed([bench, "install", str(CA), f"{home.install_dir}/", "unsigned"],
                                                 env=env)
                        result = json.loads(out.strip().splitlines()[-1])
                        if not result["finished"] or not (home.install_dir / "data/large0.pak").is_file():
                            raise RuntimeError(f"the installation did not finish: {out}")
                    else:
                        zip_file = home.tmp / "Corvandel.zip"
                        first, _ = run_timed(["curl", "-sS", "--fail", "--cacert", str(CA), "-o", str(zip_file), URL])
                        home.install_dir.mkdir(parents=True)
                        second, _ = run_timed(["bsdtar", "-xf", str(zip_file), "-C", str(home.install_dir)])
                        seconds = first + second
                    used = cpu_seconds() - before
                    if rep > 0:
                        (ours if name == ours.label else pair).values.append(seconds)
                        cpu[name].values.append(used)
                finally:
                    home.remove()
    finally:
        site.stop()
    ratio = ours.median / pair.median
    row = Row("A whole installation without the window (download, extract, register, record, links)",
              "`InstallJob::Run` without a publisher key", "`curl -o` then `bsdtar -xf`",
              "at most 0.50 × the pair's time (ratio ≤ 0.50)")
    row.passed = ratio <= 0.50
    row.result = f"{ratio:.2f}"
    row.details = [f"{ours.label}: {ours.describe('s')}", f"{pair.label}: {pair.describe('s')}",
                   "input: the ~100 MB package of the extraction row, served by nginx; the job also sends its "
                   "\"succeed\" event to the same nginx and flushes the install folder's file system before it "
                   "registers anything (the pair does not flush); no program is started"]
    announce(row, "ours / pair", ratio)
    ours_cpu, pair_cpu = cpu[ours.label], cpu[pair.label]
    cpu_ratio = ours_cpu.median / pair_cpu.median
    cpu_row = Row("CPU time (user + system) of a whole installation without the window",
                  "`InstallJob::Run` without a publisher key: all its threads", "`curl -o` then `bsdtar -xf`",
                  "no more than the pair's (ratio ≤ 1.00)")
    cpu_row.passed = cpu_ratio <= 1.00
    cpu_row.result = f"{cpu_ratio:.2f}"
    cpu_row.details = [f"{ours_cpu.label}: {ours_cpu.describe('s')}", f"{pair_cpu.label}: {pair_cpu.describe('s')}",
                       "the same runs as the row above; processor time of the ended processes (getrusage of the "
                       "children). Ours starts writing each staged file to disk on a thread of its own while the "
                       "package arrives (sync_file_range), so the kernel's work of writing them out is in its "
                       "time; the pair's files are written out later by the kernel's own threads, in neither"]
    announce(cpu_row, "ours / pair, processor time", cpu_ratio)
    return [row, cpu_row]


def overlap_parts(build: Path, data: Path, work: Path, reps: int, limit_rate: str = "",
                  with_extraction: bool = True) -> dict[str, Series]:
    """The whole installation of the ~100 MB package beside its parts alone, in the same runs: the
    download alone (into a file) and, when asked, the extraction alone (with its flush)."""
    bench = str(build / "bench/vantoria_bench")
    package = data / "extract.zip"
    temp = fresh(work / "overlap-temp")
    install, download, extract = Series("ours, whole installation (InstallJob::Run, unsigned)"), \
        Series("ours, the download alone (HttpClient::DownloadFile)"), \
        Series("ours, the extraction alone (ExtractPackage, with its flush)")
    names = [install.label, download.label] + ([extract.label] if with_extraction else [])
    site = local_site.Site(work / "site", CA, package, signature=local_site.sign_package(package, signing_key),
                           limit_rate=limit_rate)
    shutil.rmtree(site.prefix, ignore_errors=True)
    site.start(port_wait=900)
    try:
        for rep in range(reps + 1):
            for name in rotate(names, rep):
                home = window_driver.IsolatedHome.create(work, "bench-home-")
                try:
                    env = home.environment("")
                    env.pop("DISPLAY", None)
                    settle()
                    if name == install.label:
                        seconds, out = run_timed([bench, "install", str(CA), f"{home.install_dir}/", "unsigned"],
                                                 env=env)
                        if not json.loads(out.strip().splitlines()[-1])["finished"]:
                            raise RuntimeError(f"the installation did not finish: {out}")
                        series = install
                    elif name == download.label:
                        target = home.tmp / "Corvandel.zip"
                        seconds, _ = run_timed([bench, "download", URL, str(CA), str(target)])
                        if target.stat().st_size != package.stat().st_size:
                            raise RuntimeError(f"the download brought {target.stat().st_size} bytes")
                        series = download
                    else:
                        seconds, _ = run_timed([bench, "extract", str(package), str(fresh(home.install_dir)),
                                                str(temp)])
                        series = extract
                    if rep > 0:
                        series.values.append(seconds)
                finally:
                    home.remove()
    finally:
        site.stop()
    return {"install": install, "download": download, "extract": extract}


def overlap_row(build: Path, data: Path, work: Path, reps: int) -> Row:
    """The whole installation against the longer of its download alone and its extraction alone."""
    say("== whole installation against the longer of its parts")
    parts = overlap_parts(build, data, work, reps)
    longer = max(parts["download"], parts["extract"], key=lambda s: s.median)
    ratio = parts["install"].median / longer.median
    row = Row("A whole installation of the ~100 MB package against the longer of its download alone and its "
              "extraction alone", "`InstallJob::Run` without a publisher key",
              "the same package's download alone and extraction alone (ours, same runs)",
              "at most 1.15 × the longer part (ratio ≤ 1.15)")
    row.passed = ratio <= 1.15
    row.result = f"{ratio:.2f} × {longer.label.split(', ')[1]}"
    row.details = [f"{s.label}: {s.describe('s')}" for s in parts.values()]
    row.details.append("nginx on loopback without a rate limit; the extraction alone includes its flush (the "
                       "installation flushes too); the sum of the parts would be "
                       f"{(parts['download'].median + parts['extract'].median) / longer.median:.2f} × the longer")
    announce(row, "installation / longer part", ratio)
    return row


def link_row(build: Path, data: Path, work: Path, reps: int) -> Row:
    """Over a link limited to 20 MB/s, the whole installation against the download alone."""
    say("== whole installation over a 20 MB/s link against the download alone")
    parts = overlap_parts(build, data, work, reps, limit_rate="20m", with_extraction=False)
    ratio = parts["install"].median / parts["download"].median
    row = Row("The same installation over a link limited to 20 MB/s (nginx `limit_rate`), against the download "
              "alone over that link", "`InstallJob::Run` without a publisher key",
              "the same package's download alone (ours, same runs, same link)",
              "at most 1.05 × the download (ratio ≤ 1.05)")
    row.passed = ratio <= 1.05
    row.result = f"{ratio:.2f}"
    row.details = [f"{parts['install'].label}: {parts['install'].describe('s')}",
                   f"{parts['download'].label}: {parts['download'].describe('s')}",
                   "nginx `limit_rate 20m` on the package's location (after nginx's first burst)"]
    announce(row, "installation / download", ratio)
    return row


def scale_row(build: Path, data: Path, work: Path, reps: int) -> Row:
    """The whole installation of the 1 GB package against the same of the 100 MB one: time must grow
    no faster than the package."""
    say("== whole installation of the 1 GB package against the 100 MB one")
    bench = str(build / "bench/vantoria_bench")
    packages = {"100 MB": data / "extract.zip", "1 GB": data / "large.zip"}
    installed = {"100 MB": "data/large0.pak", "1 GB": "bin/big-random1.dat"}
    signatures = {name: local_site.sign_package(package, signing_key) for name, package in packages.items()}
    series = {name: Series(f"{name} package ({packages[name].name})") for name in packages}
    site = local_site.Site(work / "site", CA, packages["100 MB"], signature=signatures["100 MB"])
    shutil.rmtree(site.prefix, ignore_errors=True)
    site.start(port_wait=900)  # the tests of others may hold the fixed port for a while
    try:
        for rep in range(reps + 1):
            for name in rotate(list(packages), rep):
                site.publish(packages[name], signatures[name])  # the same nginx, the other package
                home = window_driver.IsolatedHome.create(work, "bench-home-")
                try:
                    env = home.environment("")
                    env.pop("DISPLAY", None)
                    settle()
                    seconds, out = run_timed([bench, "install", str(CA), f"{home.install_dir}/", "unsigned"], env=env)
                    result = json.loads(out.strip().splitlines()[-1])
                    if not result["finished"] or not (home.install_dir / installed[name]).is_file():
                        found = sorted(str(p.relative_to(home.install_dir)) for p in home.install_dir.glob("*/*"))[:10]
                        raise RuntimeError(f"the installation of the {name} package did not finish: {out}; "
                                           f"the install folder holds {found}")
                    if rep > 0:
                        series[name].values.append(seconds)
                finally:
                    home.remove()
    finally:
        site.stop()
    manifest = json.loads((data / "manifest.json").read_text())
    small, large = manifest["extract.zip"], manifest["large.zip"]
    packed = large["packed_bytes"] / small["packed_bytes"]
    unpacked = large["unpacked_bytes"] / small["unpacked_bytes"]
    ratio = series["1 GB"].median / series["100 MB"].median
    limit = 1.05 * packed
    row = Row("A whole installation of the 1 GB package against the 100 MB one",
              "`InstallJob::Run` without a publisher key, as in the row above", "—",
              f"time grows no faster than the package: at most 1.05 × its packed-size ratio ({packed:.2f} ×), "
              f"so ≤ {limit:.2f}")
    row.passed = ratio <= limit
    row.result = f"{ratio:.2f} × the time for {packed:.2f} × the packed bytes"
    row.details = [f"{s.label}: {s.describe('s')}" for s in series.values()]
    row.details += [
        f"the data ratio is stated in packed bytes, what is downloaded and read: {large['packed_bytes']} against "
        f"{small['packed_bytes']} ({packed:.2f} ×); in unpacked bytes, what is written, it is {unpacked:.2f} × "
        f"({large['unpacked_bytes']} against {small['unpacked_bytes']})",
        f"seconds per packed GB: 100 MB package {series['100 MB'].median / small['packed_bytes'] * 1e9:.2f}, "
        f"1 GB package {series['1 GB'].median / large['packed_bytes'] * 1e9:.2f}",
        "both packages from the same nginx, alternating (the package is swapped between runs, then the file "
        "system is synced before the next run starts)"]
    announce(row, "1 GB / 100 MB", ratio)
    return row


def signed_row(build: Path, data: Path, work: Path, reps: int) -> Row:
    say("== whole installation of a signed package against the same installation unsigned")
    bench = str(build / "bench/vantoria_bench")
    package = data / "extract.zip"
    series = {"signed": Series("ours, signed (signature fetched, BLAKE2b-512 and Ed25519 checked)"),
              "unsigned": Series("ours, unsigned (no publisher key)")}
    # Processor time too: on a loaded machine it says what the check costs when wall time cannot.
    cpu = {mode: Series(f"{mode}, processor time (user + system)") for mode in series}
    site = start_site(work, package)
    try:
        for rep in range(reps + 1):
            for mode in rotate(list(series), rep):
                home = window_driver.IsolatedHome.create(work, "bench-home-")
                try:
                    env = home.environment("")
                    env.pop("DISPLAY", None)
                    settle()
                    before = resource.getrusage(resource.RUSAGE_CHILDREN)
                    seconds, out = run_timed([bench, "install", str(CA), f"{home.install_dir}/", mode], env=env)
                    after = resource.getrusage(resource.RUSAGE_CHILDREN)
                    used = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
                    result = json.loads(out.strip().splitlines()[-1])
                    if (not result["finished"] or result["signed"] != (mode == "signed")
                            or not (home.install_dir / "data/large0.pak").is_file()):
                        raise RuntimeError(f"the {mode} installation did not finish: {out}")
                    if rep > 0:
                        series[mode].values.append(seconds)
                        cpu[mode].values.append(used)
                finally:
                    home.remove()
        checked = sum(1 for r in site.requests() if r.target == local_site.SIGNATURE_PATH and r.status == 200)
        if checked != reps + 1:
            raise RuntimeError(f"the signature was fetched {checked} times for {reps + 1} signed installations")
    finally:
        site.stop()
    signed, unsigned = series["signed"], series["unsigned"]
    ratio = signed.median / unsigned.median
    row = Row("A whole installation of a signed package against the same installation unsigned",
              "`InstallJob::Run` with the publisher key", "`InstallJob::Run` without a publisher key, same package",
              "at most 5 % more (ratio ≤ 1.05)")
    row.passed = ratio <= 1.05
    row.result = f"{ratio:.2f}"
    row.details = [f"{signed.label}: {signed.describe('s')}", f"{unsigned.label}: {unsigned.describe('s')}",
                   f"{cpu['signed'].label}: {cpu['signed'].describe('s')}",
                   f"{cpu['unsigned'].label}: {cpu['unsigned'].describe('s')}",
                   "input: the ~100 MB package of the extraction row and its minisign signature (prehashed \"ED\"), "
                   "served by nginx; the signed run also fetches package.zip.minisig over the same HTTPS",
                   "where the difference goes (perf record, and clocks around the job's steps): the BLAKE2b-512 hash "
                   "itself, about 0.2 s of processor time per 110 MB in libcrypto (some 550 MB a second). The download "
                   "hands each piece it writes to a hashing thread that runs only on an idle core (SCHED_IDLE) and "
                   "that the download never waits for (a download a few blocks ahead hashes the oldest itself), "
                   "so on a network slower than the hash it is ready with the last byte (on loopback the download is as fast, and "
                   "the check waits for the last blocks); the package is never read a second time; the signature "
                   "comes ahead of the package on the connection the package then reuses (no second TLS "
                   "handshake) and is held in memory "
                   "(removing its file after the package was written waited 10-90 ms on ext4 for the package's "
                   "write-out). With the hash on a thread of ordinary priority, or on the download's own thread, "
                   "the download took 60-70 ms longer; re-reading the growing file on a polling thread, a "
                   "signature fetched afterwards on a connection of its own and that removal made 1.09-1.12 "
                   "where the new design made 1.02-1.04 in the same runs (load average 1.3-2.5)"]
    announce(row, "signed / unsigned", ratio)
    return row


def difference_rows(build: Path, data: Path, work: Path, reps: int) -> list[Row]:
    """An upgrade by the difference against the whole-package upgrade, over a link of 20 MB/s, the
    bytes it transfers, and what hashing the installed files costs against bsdtar's extraction."""
    say("== upgrade by the difference against the whole-package upgrade (nginx limit_rate 20m)")
    bench = str(build / "bench/vantoria_bench")
    one, two = data / "extract.zip", data / "upgrade.zip"
    published = {package: local_site.publish_package(package, signing_key) for package in (one, two)}
    changed = [info.filename for info in zipfile.ZipFile(two).infolist() if not info.is_dir()][10::20]
    series = {"difference": Series("ours, by the difference (signature, index, central directory, changed entries)"),
              "whole": Series("ours, the whole package (no index on the server)")}
    transferred: list[float] = []
    site = local_site.Site(work / "site", CA, one, limit_rate="20m", signature=published[one][0],
                           index=published[one][1])
    shutil.rmtree(site.prefix, ignore_errors=True)
    site.start(port_wait=900)  # the tests of others may hold the fixed port for a while
    home = window_driver.IsolatedHome.create(work, "bench-home-")
    env = home.environment("")
    env.pop("DISPLAY", None)
    install = [bench, "install", str(CA), f"{home.install_dir}/", "signed"]

    def upgrade(package: Path, by_difference: bool) -> float:
        site.publish(package, *published[package])
        if not by_difference:
            site.withdraw_index()
        settle()
        seconds, out = run_timed(install, env=env)
        if not json.loads(out.strip().splitlines()[-1])["finished"]:
            raise RuntimeError(f"the upgrade to {package.name} did not finish: {out}")
        return seconds

    try:
        for rep in range(reps + 1):
            for mode in rotate(list(series), rep):
                # Version 1 as a whole-package installation leaves it (its record holds no hashes,
                # so the difference hashes every installed file), then the timed upgrade.
                upgrade(one, False)
                before = len(site.requests())
                seconds = upgrade(two, mode == "difference")
                if mode == "difference":
                    paths = (local_site.PACKAGE_PATH, local_site.SIGNATURE_PATH, local_site.INDEX_PATH)
                    sent = sum(r.bytes_sent for r in site.requests()[before:] if r.target in paths)
                    transferred.append(sent / two.stat().st_size)
                with zipfile.ZipFile(two) as z:
                    for name in changed[:5]:
                        if (home.install_dir / name).read_bytes() != z.read(name):
                            raise RuntimeError(f"{name} is not version 2's after the {mode} upgrade")
                if rep > 0:
                    series[mode].values.append(seconds)
    finally:
        site.stop()
        home.remove()
    entries = len(zipfile.ZipFile(two).infolist())
    bytes_ratio = statistics.median(transferred)
    bytes_row = Row("Bytes an upgrade transfers when 5 % of the entries changed",
                    "`InstallJob::Run` over version 1, by the difference", "the package's size",
                    "at most 8 % of the package (ratio ≤ 0.08)")
    bytes_row.passed = bytes_ratio <= 0.08
    bytes_row.result = f"{bytes_ratio:.3f}"
    bytes_row.details = [f"bytes nginx sent for the package, its signature and its index, over the package's size: "
                         f"{', '.join(f'{t:.4f}' for t in transferred)}",
                         f"version 2: {two.name} ({two.stat().st_size / 1e6:.1f} MB, {entries} entries), "
                         f"{len(changed)} files changed at the same size (every twentieth file)"]
    announce(bytes_row, "bytes / package", bytes_ratio)
    ratio = series["difference"].median / series["whole"].median
    time_row = Row("An upgrade in which 5 % of the entries changed, over a link of 20 MB/s",
                   "`InstallJob::Run` over version 1, by the difference",
                   "`InstallJob::Run` over version 1, the whole package",
                   "at most 0.15 × the whole-package upgrade's time (ratio ≤ 0.15)")
    time_row.passed = ratio <= 0.15
    time_row.result = f"{ratio:.2f}"
    time_row.details = [f"{s.label}: {s.describe('s')}" for s in series.values()]
    time_row.details.append("nginx's limit_rate 20m (20 MiB a second for each request) on the package, its "
                            "signature and its index; each run starts from version 1 as a whole-package installation "
                            "left it, so the difference hashes every installed file first")
    announce(time_row, "difference / whole", ratio)
    return [bytes_row, time_row, compare_row(build, data, work, reps)]


def compare_row(build: Path, data: Path, work: Path, reps: int) -> Row:
    say("== hashing the installed files against the index, against bsdtar's extraction")
    bench = str(build / "bench/vantoria_bench")
    one, two = data / "extract.zip", data / "upgrade.zip"
    index = two.with_name(two.name + ".index")
    installed = fresh(work / "compare-installed")
    run_timed(["bsdtar", "-xf", str(one), "-C", str(installed)])
    out_dir = work / "compare-bsdtar"
    series = {"ours": Series("ours (install::ComparePackage, no record: every file hashed)"),
              "bsdtar": Series("bsdtar -xf into an empty folder")}
    wanted = set()
    for rep in range(reps + 1):
        for name in rotate(list(series), rep):
            settle()
            if name == "ours":
                seconds, out = run_timed([bench, "compare", str(two), str(index), str(installed)])
                wanted.add(json.loads(out.strip().splitlines()[-1])["wanted"])
            else:
                fresh(out_dir)
                seconds, _ = run_timed(["bsdtar", "-xf", str(one), "-C", str(out_dir)])
            if rep > 0:
                series[name].values.append(seconds)
    shutil.rmtree(installed, ignore_errors=True)
    shutil.rmtree(out_dir, ignore_errors=True)
    manifest = json.loads((data / "manifest.json").read_text())
    ratio = series["ours"].median / series["bsdtar"].median
    row = Row("Hashing the installed files to find the difference",
              "`install::ComparePackage` of version 2's index with version 1 installed, no record",
              "`bsdtar -xf` of the package into an empty folder",
              "at most 0.25 × bsdtar's time (ratio ≤ 0.25)")
    row.passed = ratio <= 0.25
    row.result = f"{ratio:.2f}"
    row.details = [f"{s.label}: {s.describe('s')}" for s in series.values()]
    row.details.append(f"installed: {manifest['extract.zip']['unpacked_bytes'] / 1e6:.0f} MB in "
                       f"{manifest['extract.zip']['files']} files (the page cache warm for both); entries found to "
                       f"differ: {', '.join(map(str, sorted(wanted)))}")
    announce(row, "ours / bsdtar", ratio)
    return row


class Desktop:
    """One Xvfb and the layout of the installer's pages, for the rows that run the real window."""

    def __init__(self, build: Path, work: Path):
        self.work = work
        self.xvfb = window_driver.Xvfb(work / "xvfb.log")
        self.display = self.xvfb.start()
        self.layout = window_driver.Layout(build / "toolkit/toolkit_render", build / "resources/skin", work / "layout")
        self.screen = window_driver.Screen(self.display, work / "shots")
        self.layout.rect("installPage", 0)  # rendered once here, not while a run is timed

    def stop(self) -> None:
        self.xvfb.stop()


def machine_folders(home) -> Path | None:
    """Where the installer started by root puts what it installs for every user (/opt, the
    machine's menu and registry file): below the home (the local profile's VANTORIA_MACHINE_ROOT),
    never in this machine's own folders. None for an ordinary user, who installs into the home."""
    if os.geteuid() != 0:
        return None
    folder = home.root / "machine"
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def installed_product(home) -> Path:
    """The install folder of a window-driven installation in `home`."""
    machine = machine_folders(home)
    return machine / "opt/Corvandel" if machine is not None else home.install_dir


def drive_installation(desktop: Desktop, program: Path, site: local_site.Site, home, extra_env: dict | None = None,
                       timeout: float = 600) -> tuple[int, float]:
    """Runs the installer window through one installation (click "installPage", wait for the
    "succeed" event, close the window) and returns its peak resident memory (KiB) and the time
    from the click to the event."""
    env = home.environment(desktop.display)
    if (machine := machine_folders(home)) is not None:
        env["VANTORIA_MACHINE_ROOT"] = str(machine)
    env.update(extra_env or {})
    # The pointer still rests where the last run clicked, and "xdotool mousemove --sync" to where
    # it already is waits for a motion that never comes.
    desktop.screen.xdotool("mousemove", "0", "0")
    before = {node: sum(1 for e in site.events() if e.node == node) for node in ("succeed", "error")}
    stderr_path = desktop.work / "installer-stderr.log"
    with open(stderr_path, "wb") as stderr:
        process = subprocess.Popen([str(program)], env=env, stdout=subprocess.DEVNULL, stderr=stderr)

    def ended() -> bool:
        counts = {node: sum(1 for e in site.events() if e.node == node) for node in before}
        if counts["error"] > before["error"]:
            # A failed installation never sends "succeed": waiting out the timeout says nothing.
            said = stderr_path.read_text(errors="replace").strip()
            raise RuntimeError(f"the installation failed (\"error\" event): {said or 'nothing on stderr'}")
        return counts["succeed"] > before["succeed"]

    try:
        installer = window_driver.Installer(desktop.screen, desktop.layout)
        installer.wait_shown(timeout=60)
        clicked = time.monotonic()
        installer.click("installPage", 0)
        window_driver.wait_until(ended, timeout, interval=0.2, what="the installation's \"succeed\" event")
        took = time.monotonic() - clicked
        time.sleep(0.5)  # installFinished is set just after the event has been answered
        installer.request_close()
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid == process.pid:
                process.returncode = os.waitstatus_to_exitcode(status)
                return usage.ru_maxrss, took
            time.sleep(0.05)
        raise RuntimeError("the installer did not end after its window was closed")
    finally:
        if process.returncode is None:
            process.kill()
            process.wait()


def memory_row(build: Path, data: Path, work: Path, reps: int, desktop: Desktop) -> Row:
    say("== peak memory of the installer process: 10 MB package against 1 GB package")
    program = work / "VantoriaSetup_bench_local"
    shutil.copy2(build / "app/VantoriaSetup", program)
    series = {"small.zip": Series("10 MB package"), "large.zip": Series("1 GB package")}
    durations = {name: Series(name) for name in series}
    for name in series:
        site = start_site(work, data / name)
        try:
            for rep in range(reps + 1):
                home = window_driver.IsolatedHome.create(work, "bench-home-")
                try:
                    settle()
                    peak, took = drive_installation(desktop, program, site, home)
                    if not (installed_product(home) / "bin/big-random1.dat").is_file():
                        raise RuntimeError("the installation left no product")
                    if rep > 0:
                        series[name].values.append(float(peak))
                        durations[name].values.append(took)
                finally:
                    home.remove()
        finally:
            site.stop()
    small, large = series["small.zip"], series["large.zip"]
    ratio = large.median / small.median
    row = Row("Peak memory of the installer process during a whole installation, 10 MB package against 1 GB package",
              "the real executable (`VantoriaSetup`, local profile), Xvfb", "—",
              "the 1 GB run's peak within 10 % of the 10 MB run's (ratio ≤ 1.10)")
    row.passed = ratio <= 1.10
    row.result = f"{ratio:.2f} ({large.median / 1024:.1f} MiB against {small.median / 1024:.1f} MiB)"
    row.details = [f"{small.label}: peak {small.describe('MiB', 1 / 1024, 1)}",
                   f"{large.label}: peak {large.describe('MiB', 1 / 1024, 1)}",
                   f"click to \"succeed\": 10 MB {durations['small.zip'].describe('s', 1, 2)}; "
                   f"1 GB {durations['large.zip'].describe('s', 1, 2)}",
                   "peak = the process's maximum resident set size (getrusage of the ended process, via wait4)"]
    announce(row, "1 GB / 10 MB", ratio)
    return row


def frame_row(build: Path, work: Path, reps: int, desktop: Desktop) -> Row:
    say("== process start to the first painted frame")
    probe = str(build / "bench/first_frame_probe")
    program = work / "VantoriaSetup_bench_local"
    shutil.copy2(build / "app/VantoriaSetup", program)
    programs = {"ours (VantoriaSetup)": str(program), "minimal GTK 3 window": str(build / "bench/minimal_window")}
    series = first_frames(probe, programs, reps, desktop, work)
    ours, peer = series["ours (VantoriaSetup)"], series["minimal GTK 3 window"]
    ratio = ours.median / peer.median
    row = Row("From process start to the first painted frame of the main window", "the real executable under Xvfb",
              "a minimal GTK 3 window program built by the benchmark", "within 5 % of the minimal window (ratio ≤ 1.05)")
    row.passed = ratio <= 1.05
    row.result = f"{ratio:.2f}"
    row.details = [f"{ours.label}: {ours.describe('ms', 1, 0)}", f"{peer.label}: {peer.describe('ms', 1, 0)}",
                   "measured from outside: bench/first_frame_probe starts the program and polls the X server until a "
                   "mapped top-level window shows at least 8 colours on the screen"]
    announce(row, "ours / minimal window", ratio)
    return row


def first_frames(probe: str, programs: dict[str, str], reps: int, desktop: Desktop, work: Path) -> dict[str, Series]:
    """Process start to first painted frame of each program, alternating, `reps` counted runs."""
    series = {name: Series(name) for name in programs}
    for rep in range(reps + 1):
        for name in rotate(list(programs), rep):
            home = window_driver.IsolatedHome.create(work, "bench-home-")
            try:
                settle()
                _, out = run_timed([probe, "--timeout", "60", "--", programs[name]],
                                   env=home.environment(desktop.display))
                if rep > 0:
                    series[name].values.append(json.loads(out.strip().splitlines()[-1])["first_frame_ms"])
            finally:
                home.remove()
    return series


def release_row(build: Path, release: Path, work: Path, reps: int, desktop: Desktop) -> Row:
    say("== the installer file: size and first painted frame against the development build")
    probe = str(build / "bench/first_frame_probe")
    shipped = work / "VantoriaSetup_bench_release"
    development = work / "VantoriaSetup_bench_development"
    shutil.copy2(release, shipped)
    shutil.copy2(build / "app/VantoriaSetup", development)
    stripped = work / "VantoriaSetup_development_stripped"
    subprocess.run(["strip", "--strip-all", "-o", str(stripped), str(development)], check=True)
    size, development_size, stripped_size = (p.stat().st_size for p in (shipped, development, stripped))
    series = first_frames(probe, {"installer file": str(shipped), "development build": str(development)},
                          reps, desktop, work)
    ours, peer = series["installer file"], series["development build"]
    ratio = ours.median / peer.median
    mib = 1024 * 1024
    row = Row("The installer file (scripts/release.sh): its size, and process start to the first painted frame",
              "`VantoriaSetup` from the release command (Release, local profile, what desktops lack linked in, "
              "stripped), under Xvfb",
              "the development build of the same profile (RelWithDebInfo at -O2, with its debugging information)",
              "at most 4 MiB; first frame within 1.10× of the development build's (ratio ≤ 1.10)")
    row.passed = size <= 4 * mib and ratio <= 1.10
    row.result = f"{size / mib:.2f} MiB; {ratio:.2f}"
    row.details = [f"size: installer file {size} bytes ({size / mib:.2f} MiB); development build {development_size} "
                   f"bytes with its debugging information, {stripped_size} bytes stripped",
                   f"first frame, {ours.label}: {ours.describe('ms', 1, 0)}",
                   f"first frame, {peer.label}: {peer.describe('ms', 1, 0)}",
                   "the installer file asks the system for: " + ", ".join(needed_libraries(shipped)),
                   "measured as the first-frame row is, each program in turn"]
    announce(row, "installer file / development build", ratio)
    return row


def needed_libraries(program: Path) -> list[str]:
    out = subprocess.run(["readelf", "-d", str(program)], capture_output=True, text=True, check=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "Shared library:" in line]


def read_progress_log(path: Path) -> dict:
    downloads, first_stage = [], None
    for line in path.read_text().splitlines():
        parts = line.split()
        if len(parts) >= 4 and parts[1] == "download":
            downloads.append((float(parts[0]), int(parts[2]), int(parts[3])))
        elif len(parts) >= 3 and parts[1] == "stage" and first_stage is None and downloads:
            # The job's first stage value; the window's own "1" at the start comes before any download.
            first_stage = float(parts[0])
    times = [t for t, _, _ in downloads]
    # The most updates that fall within any one second.
    peak, j = 0, 0
    for i in range(len(times)):
        while times[i] - times[j] >= 1000.0:
            j += 1
        peak = max(peak, i - j + 1)
    span = (times[-1] - times[0]) / 1000.0 if len(times) > 1 else 0.0
    last_total, last_done = (downloads[-1][1], downloads[-1][2]) if downloads else (0, -1)
    return {"updates": len(downloads), "peak_per_second": peak,
            "mean_per_second": (len(times) - 1) / span if span > 0 else 0.0, "seconds": span,
            "last_shown": last_done == last_total and last_total > 0 and (first_stage is None or first_stage >= times[-1]),
            "last": (last_total, last_done)}


def updates_row(build: Path, data: Path, work: Path, reps: int, desktop: Desktop) -> Row:
    say("== progress updates reaching the UI thread during a fast download")
    program = work / "VantoriaSetup_probe_local"
    shutil.copy2(build / "bench/vantoria_setup_probe", program)
    package = data / "download.zip"
    runs = []
    site = start_site(work, package)
    try:
        for rep in range(reps):
            home = window_driver.IsolatedHome.create(work, "bench-home-")
            log = work / f"progress-{rep}.log"
            try:
                settle()
                drive_installation(desktop, program, site, home, {"VANTORIA_BENCH_PROGRESS_LOG": str(log)})
                result = read_progress_log(log)
                if result["last"][0] != package.stat().st_size:
                    result["last_shown"] = False
                runs.append(result)
            finally:
                home.remove()
    finally:
        site.stop()
    peak = max(r["peak_per_second"] for r in runs)
    all_last = all(r["last_shown"] for r in runs)
    row = Row("UI updates a second reaching the UI thread during a fast download",
              "the real executable (bench variant `vantoria_setup_probe`: the same program with a window that logs "
              "each update)", "—", "at most 30, and the last value always shown")
    row.passed = peak <= 30 and all_last
    row.result = f"at most {peak} a second; last value shown in {sum(r['last_shown'] for r in runs)} of {len(runs)} runs"
    row.details = [f"run {i + 1}: {r['updates']} updates in {r['seconds']:.2f} s of download, "
                   f"at most {r['peak_per_second']} in any one second, mean {r['mean_per_second']:.1f} a second, "
                   f"last value {r['last'][1]} of {r['last'][0]} bytes{'' if r['last_shown'] else ' (NOT the end)'}"
                   for i, r in enumerate(runs)]
    say(f"   at most {peak} updates in any second; last value always shown: {all_last}  "
        f"{'met' if row.passed else 'MISSED'}")
    for line in row.details:
        say(f"   {line}")
    return row


def stall_row(build: Path, data: Path, work: Path, reps: int, desktop: Desktop) -> Row:
    say("== longest time the UI thread does not answer, statistics endpoint answering after 20 s")
    program = work / "VantoriaSetup_probe_local"
    shutil.copy2(build / "bench/vantoria_setup_probe", program)
    package = data / "download.zip"
    delay = 20.0
    runs = []
    site = start_site(work, package, stats_delay=delay)
    try:
        # Each run waits for four slow answers ("inst", "install", "succeed" and the end's queue):
        # two runs are enough to see a stall.
        for rep in range(min(reps, 2)):
            home = window_driver.IsolatedHome.create(work, "bench-home-")
            log = work / f"stall-{rep}.log"
            try:
                settle()
                _, took = drive_installation(desktop, program, site, home, {"VANTORIA_BENCH_UI_STALL_LOG": str(log)})
                lines = log.read_text().splitlines()
                fields = lines[0].split()
                stalls = [tuple(map(float, line.split()[1:4])) for line in lines[1:]]
                runs.append((float(fields[1]), int(fields[3]), took, stalls))
                say(f"   stalls over 20 ms (ms after the window was shown, length, of it running): {stalls}")
            finally:
                home.remove()
    finally:
        site.stop()
    worst = max(r[0] for r in runs)
    row = Row("Longest time the UI thread does not answer during a whole installation whose statistics endpoint "
              "answers after 20 s", "the real executable (bench variant `vantoria_setup_probe`: a heartbeat task "
              "on the UI loop every 5 ms)", "—", "at most 50 ms")
    row.passed = worst <= 50.0
    row.result = f"{worst:.1f} ms"
    row.details = [f"run {i + 1}: longest stall {stall:.1f} ms over {beats} beats; click to \"succeed\" {took:.1f} s; "
                   f"stalls over 20 ms (ms after the window was shown: length, of it the UI thread running): "
                   + (", ".join(f"{at:.0f}: {length:.1f}, {running:.1f}" for at, length, running in stalls) or "none")
                   for i, (stall, beats, took, stalls) in enumerate(runs)]
    row.details.append(f"input: the download row's package and its signature from nginx; every statistics request "
                       f"answered after {delay:.0f} s by an endpoint behind nginx; the heartbeat runs from the moment "
                       "the window is shown, its first paint included, to the window's end")
    say(f"   longest stall {worst:.1f} ms  {'met' if row.passed else 'MISSED'}")
    for line in row.details:
        say(f"   {line}")
    return row


# --- the report ----------------------------------------------------------------------------------------

def machine() -> list[str]:
    def first_line(argv: list[str]) -> str:
        try:
            done = subprocess.run(argv, capture_output=True, text=True)
            return (done.stdout.strip() or done.stderr.strip()).splitlines()[0]  # nginx -v writes to stderr
        except (OSError, IndexError):
            return "?"
    cpu = "?"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    mem = Path("/proc/meminfo").read_text().splitlines()[0].split()[1]
    debian = Path("/etc/debian_version").read_text().strip() if Path("/etc/debian_version").exists() else "?"
    fs = first_line(["findmnt", "-n", "-o", "FSTYPE,SOURCE", "-T", str(REPO)])
    return [f"- CPU: {cpu}, {os.cpu_count()} cores available",
            f"- memory: {int(mem) / 1024 / 1024:.1f} GiB",
            f"- system: Debian {debian}, Linux {platform.release()}",
            f"- file system of the work folders: {fs}",
            f"- tools: {first_line(['bsdtar', '--version'])}; {first_line(['unzip', '-v'])}; "
            f"Python {platform.python_version()}; {first_line(['curl', '--version'])}; "
            f"{first_line(['nginx', '-v'])}",
            "- compiler flags: the benchmark programs and the development build RelWithDebInfo at -O2; the installer "
            "file of the release command Release at -O3"]


ROW_ORDER = ("Extracting", "Downloading", "A whole installation without", "CPU time", "A whole installation of the 1 GB",
             "A whole installation", "Peak memory", "From process start", "The installer file", "UI updates")


def previous_rows(report: Path) -> list[Row]:
    """The rows of an earlier report, with their details, as it wrote them."""
    if not report.is_file():
        return []
    text = report.read_text()
    rows = {}
    for m in re.finditer(r"^\| (.+?) \| (.+?) \| (.+?) \| (.+?) \| (.+?) \| (yes|\*\*no\*\*) \|$", text, re.M):
        if m.group(1) != "What":
            rows[m.group(1)] = Row(m.group(1), m.group(2), m.group(3), m.group(4), m.group(5), m.group(6) == "yes")
    for m in re.finditer(r"^### (.+?)\n\n((?:- .*\n)+)", text, re.M):
        if m.group(1) in rows:
            rows[m.group(1)].details = [line[2:] for line in m.group(2).splitlines()]
    return list(rows.values())


def row_origins(report: Path) -> dict[str, str]:
    """For each row of an earlier report, the run that measured it ("2026-12-16 03:48 UTC at commit
    253178e"): that report's own run, or for the rows it kept, the run it names for them."""
    if not report.is_file():
        return {}
    text = report.read_text()
    m = re.search(r"^Run of (.+? UTC at commit \w+)", text, re.M)
    own = m.group(1) if m else "an earlier run"
    origins = {r.what: own for r in previous_rows(report)}
    # This report's form ("from the run of X: a; b. From the run of Y: c.") and the older one
    # ("these are kept from the previous report, the run of X: a; b.").
    for m in re.finditer(r"(?:[Ff]rom the run of|the previous report, the run of) (.+? UTC at commit \w+): (.+?)\.(?= |$)",
                         text, re.M):
        for what in m.group(2).split("; "):
            if what in origins:
                origins[what] = m.group(1)
    return origins


def merged_rows(report: Path, fresh_rows: list[Row]) -> tuple[list[Row], list[str]]:
    """This run's rows, and the earlier report's rows this run did not measure; in report order."""
    measured = {r.what for r in fresh_rows}
    if not report.is_file():
        return fresh_rows, []
    kept = [r for r in previous_rows(report) if r.what not in measured]
    order = lambda r: next((i for i, p in enumerate(ROW_ORDER) if r.what.startswith(p)), len(ROW_ORDER))  # noqa: E731
    return sorted(fresh_rows + kept, key=order), [r.what for r in kept]


NOTES_HEADING = "## What the changes bought"


def kept_notes(report: Path) -> list[str]:
    """The hand-written section of an earlier report (from NOTES_HEADING to the end), which every
    run keeps: what each change bought, with the profile that showed it."""
    if not report.is_file():
        return []
    text = report.read_text()
    at = text.find(f"\n{NOTES_HEADING}\n")
    return text[at + 1:].rstrip("\n").split("\n") if at >= 0 else []


def write_report(out: Path, rows: list[Row], data: Path, reps: int, started: float, load: tuple,
                 kept: list[str] | None = None, origins: dict[str, str] | None = None) -> None:
    notes = kept_notes(out)
    by_origin: dict[str, list[str]] = {}
    for what in kept or []:
        by_origin.setdefault((origins or {}).get(what, "an earlier run"), []).append(what)
    kept_text = " ".join(f"From the run of {origin}: {'; '.join(names)}." for origin, names in by_origin.items())
    manifest = json.loads((data / "manifest.json").read_text())
    commit = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip()
    # The report itself does not count: an earlier run has rewritten it.
    report = out.resolve()
    besides = [f":(exclude){report.relative_to(REPO)}"] if report.is_relative_to(REPO) else []
    dirty = subprocess.run(["git", "-C", str(REPO), "status", "--porcelain", "--untracked-files=no", "--", ".",
                            *besides], capture_output=True, text=True).stdout.strip()
    lines = ["# Benchmarks", "",
             "Made by `scripts/bench.sh` (it installs what is missing, builds a release configuration and runs "
             "every row). The machine is shared and noisy, so every figure is a ratio against a peer measured in "
             f"the same run, on the same input, alternating with it: each program runs {reps} times after one "
             "warm-up run that is not counted"
             + f" ({CLOSE_REPS} times at least in the rows whose target lies within 5 % of the peer: the "
             "download against curl, the signed installation, the first frame and the installer file's first "
             "frame; "
             f"{WHOLE_REPS} times at least in the whole installation against curl then bsdtar and against its "
             "longer part, whose runs on this machine come in a fast and a slow kind"
             + ("; a kept row's count is in its details" if kept else "") + ")"
             + ", and the median is compared; the range and spread of the runs "
             "follow below the table. The command exits non-zero when a row misses its target.", "",
             f"Run of {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC at commit {commit}"
             f"{' (with uncommitted changes)' if dirty else ''}, {(time.monotonic() - started) / 60:.1f} minutes; "
             f"load average {load[0]:.2f} at the start and {os.getloadavg()[0]:.2f} at the end."
             + (f" Only some rows were run (--rows); the others are kept from the runs that measured them. "
                f"{kept_text}" if kept else ""), "",
             "## Machine", ""] + machine() + ["", "## Inputs", "",
             f"Made at benchmark time by `scripts/bench/make_packages.py` from the fixed seed {manifest['seed']} "
             "(never committed). Compressible files are text, deflated; the others are random bytes, stored, as "
             "Info-ZIP stores what does not shrink.", "",
             "| Package | Entries | Packed | Unpacked | Use |", "|---|---|---|---|---|"]
    uses = {"extract.zip": "extraction and whole installation rows: 2,000 files of 1–64 KiB in 40 folders, "
                           "20 of 1–4 MiB, 3 of 20–40 MiB, every other one compressible",
            "download.zip": "download row and UI-update row",
            "small.zip": "peak memory, 10 MB run",
            "large.zip": "peak memory, 1 GB run; the 1 GB whole installation against the 100 MB one",
            "upgrade.zip": "the upgrade rows: extract.zip with every twentieth file changed at the same size"}
    for name in ("extract.zip", "download.zip", "small.zip", "large.zip", "upgrade.zip"):
        m = manifest[name]
        lines.append(f"| {name} | {m['files']} files, {m['folders']} folders | {m['packed_bytes'] / 1e6:.0f} MB | "
                     f"{m['unpacked_bytes'] / 1e6:.0f} MB | {uses[name]} |")
    lines += ["", "## Results", "", "| What | Ours | Peer(s) in the same run | Target | Result | Met |",
              "|---|---|---|---|---|---|"]
    for r in rows:
        lines.append(f"| {r.what} | {r.ours} | {r.peers} | {r.target} | {r.result} | {'yes' if r.passed else '**no**'} |")
    lines += ["", "Ratios are ours divided by the peer (below 1 is faster, or less memory).", "", "## Details", ""]
    for r in rows:
        lines.append(f"### {r.what}")
        lines.append("")
        lines += [f"- {d}" for d in r.details]
        lines.append("")
    if notes:
        lines += notes + [""]
    out.write_text("\n".join(lines))


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--data", type=Path, required=True)
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--out", type=Path, default=REPO / "docs/BENCHMARKS.md")
    parser.add_argument("--rows", default=",".join(ROWS))
    parser.add_argument("--signing-key", type=Path, default=local_site.DEFAULT_SIGNING_KEY)
    parser.add_argument("--release", type=Path, help="the installer file of scripts/release.sh --profile local "
                                                     "(needed by the release row)")
    args = parser.parse_args(argv)
    global signing_key
    signing_key = args.signing_key
    wanted = [r for r in args.rows.split(",") if r]
    unknown = set(wanted) - set(ROWS)
    if unknown:
        parser.error(f"unknown rows: {', '.join(sorted(unknown))}")
    if "release" in wanted and (args.release is None or not args.release.is_file()):
        parser.error("the release row needs --release FILE (scripts/release.sh --profile local makes it)")
    started, load = time.monotonic(), os.getloadavg()
    build, data = args.build.resolve(), args.data.resolve()
    work = Path(tempfile.mkdtemp(prefix="vantoria-bench-", dir=build))
    rows: list[Row] = []
    desktop = None
    try:
        if "extract" in wanted:
            rows += extraction_rows(build, data, work, args.reps)
        if "commit" in wanted:
            rows.append(commit_row(build, data, work, args.reps))
        if "download" in wanted:
            rows.append(download_row(build, data, work, max(args.reps, CLOSE_REPS)))
        if "install" in wanted:
            rows += install_rows(build, data, work, max(args.reps, WHOLE_REPS))
        if "overlap" in wanted:
            rows.append(overlap_row(build, data, work, max(args.reps, WHOLE_REPS)))
        if "link" in wanted:
            rows.append(link_row(build, data, work, args.reps))
        if "scale" in wanted:
            rows.append(scale_row(build, data, work, args.reps))
        if "signed" in wanted:
            rows.append(signed_row(build, data, work, max(args.reps, CLOSE_REPS)))
        if "difference" in wanted:
            rows += difference_rows(build, data, work, args.reps)
        if {"memory", "frame", "release", "updates", "stall"} & set(wanted):
            desktop = Desktop(build, work)
        if "memory" in wanted:
            rows.append(memory_row(build, data, work, args.reps, desktop))
        if "frame" in wanted:
            rows.append(frame_row(build, work, max(args.reps, CLOSE_REPS), desktop))
        if "release" in wanted:
            rows.append(release_row(build, args.release.resolve(), work, max(args.reps, CLOSE_REPS), desktop))
        if "updates" in wanted:
            rows.append(updates_row(build, data, work, args.reps, desktop))
        if "stall" in wanted:
            rows.append(stall_row(build, data, work, args.reps, desktop))
    finally:
        if desktop is not None:
            desktop.stop()
        shutil.rmtree(work, ignore_errors=True)
    kept: list[str] = []
    origins = row_origins(args.out)
    if set(wanted) != set(ROWS):
        rows, kept = merged_rows(args.out, rows)
    write_report(args.out, rows, data, args.reps, started, load, kept, origins)
    say("")
    say(f"{'row':<100} result")
    for r in rows:
        say(f"{r.what[:98]:<100} {r.result}  {'met' if r.passed else 'MISSED'}")
    say(f"report: {args.out}")
    missed = [r for r in rows if not r.passed]
    if missed:
        say(f"{len(missed)} target(s) missed")
        return 1
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main(sys.argv[1:]))
