#!/usr/bin/env bash
# Runs the released installer file on a clean Debian 12 desktop system and proves that it needs
# nothing a desktop lacks:
#   1. makes the installer file with the release command (scripts/release.sh --profile local),
#   2. makes a minimal Debian 12 system with mmdebstrap (--variant=minbase) holding only what a
#      desktop has: GTK 3, the GnuTLS build of libcurl (libcurl3-gnutls; the OpenSSL build,
#      libcurl.so.4, is absent on purpose, so the fallback is what runs), OpenSSL 3, fonts and an
#      X server (xvfb). About 550 MB, downloaded once from the package sources this machine's apt
#      uses and kept as a tarball in /var/cache/vantoria-clean-system (VANTORIA_CLEAN_SYSTEM_CACHE),
#      which outlives build/; each run unpacks a fresh copy,
#   3. copies the installer file in, shows that every library it needs is found there,
#   4. runs a whole installation inside that system (bubblewrap: the clean system is the root, the
#      host's network and /tmp are shared, so the installer reaches the local site on the host's
#      loopback and the X server, itself started from the clean system, is reached by the driver):
#      the end-to-end test "whole_install", checking the product files, the links, the registry,
#      the install record and the statistics events ("succeed" included),
#   5. removes libcurl from the clean system (dpkg --purge) and shows the clear failure.
# Steps 3 to 5 run in a private network namespace. Needs root (mmdebstrap, chroot, unshare).
#
#   scripts/clean-system-test.sh [--keep]     (--keep: leave the unpacked system and work folders)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
base=$repo/build/clean-system
# The clean system's tarball outlives build/ (a fresh clone, a clean build): it is kept per machine.
cache=${VANTORIA_CLEAN_SYSTEM_CACHE:-/var/cache/vantoria-clean-system}
keep=0
[ "${1:-}" = "--keep" ] && keep=1

say() { printf '\n== %s\n' "$*"; }

[ "$(id -u)" -eq 0 ] || { echo "run as root: mmdebstrap and chroot need it" >&2; exit 1; }

say "tools of this test"
needs=()
for p in mmdebstrap bubblewrap; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || needs+=("$p")
done
if [ ${#needs[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${needs[@]}"
fi

say "the installer file (release command, local profile)"
scripts/release.sh --profile local --out "$base/release"
release=$base/release/VantoriaSetup
# The window driver's own tools, from the same build tree (they run on the host).
cmake --build "$repo/build/release-local" --target toolkit_render skin_archive > /dev/null
render_tool=$repo/build/release-local/toolkit/toolkit_render
skin=$repo/build/release-local/resources/skin
# The harness package (scripts/vantoria_harness), and the end-to-end tests' machinery that
# missing_libcurl.py reuses.
export PYTHONPATH="$repo/scripts:$repo/tests/e2e${PYTHONPATH:+:$PYTHONPATH}"
python3 -m vantoria_harness.local_site ca --ca /tmp/vantoria-local/ca.pem > /dev/null
stats_key=$(python3 -m vantoria_harness.local_site build-setting "$repo/build/release-local" VANTORIA_STATS_SIGNING_KEY)

# What a desktop has, and nothing for building software.
packages=libgtk-3-0,libcurl3-gnutls,libssl3,fonts-wqy-microhei,xvfb,xauth
tarball=$cache/debian12-minbase-$(printf %s "$packages" | sha256sum | cut -c1-12).tar
if [ ! -s "$tarball" ]; then
  say "making the clean system (mmdebstrap --variant=minbase bookworm; downloads about 550 MB)"
  mkdir -p "$cache"
  # The package sources this machine's apt is configured with (mmdebstrap pastes each file into
  # the clean system's sources); none configured: mmdebstrap's own default.
  sources=()
  if grep -qsE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then sources+=(/etc/apt/sources.list); fi
  for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$file" ] && sources+=("$file")
  done
  # mmdebstrap picks the output format from the target's name: it must end in ".tar".
  partial=$cache/making-$(basename "$tarball")
  rm -rf "$partial"
  mmdebstrap --variant=minbase --include="$packages" bookworm "$partial" "${sources[@]}"
  mv "$partial" "$tarball"
fi
# What follows needs no network: it runs in a private network namespace, with a loopback of its
# own, so that the local site's fixed port never meets another program's on this machine.
drive_in_clean_system() {
root=$base/root
rm -rf "$root"
mkdir -p "$root"
tar -xf "$tarball" -C "$root"
echo "clean system: $root ($(du -sh "$root" | cut -f1)), from $(basename "$tarball")"
echo "packages: $(chroot "$root" dpkg-query -W -f='${binary:Package}\n' | wc -l), of them: $(chroot "$root" \
  dpkg-query -W -f='${binary:Package} ${Version}\n' libc6 libgtk-3-0 libcurl3-gnutls libssl3 xvfb | tr '\n' ';')"
dev=$(chroot "$root" dpkg-query -W -f='${binary:Package}\n' | grep -E -- '-dev(:|$)' || true)
[ -z "$dev" ] || { echo "the clean system holds development packages: $dev" >&2; exit 1; }

say "the installer file inside the clean system"
install -m 0755 "$release" "$root/opt/VantoriaSetup"
libdir=/usr/lib/x86_64-linux-gnu
for name in libcurl.so.4 libcurl-gnutls.so.4; do
  if [ -e "$root$libdir/$name" ]; then echo "$name: present"; else echo "$name: absent"; fi
done
chroot "$root" ldd /opt/VantoriaSetup > "$base/ldd.txt"
echo "ldd inside the clean system: $(grep -c '=>' "$base/ldd.txt") libraries resolved (list: $base/ldd.txt)"
if grep "not found" "$base/ldd.txt"; then
  echo "a library the installer file needs is missing from the clean system" >&2
  exit 1
fi

# Wrappers that run a program inside the clean system. The installer's wrapper is linked under the
# name the test gives the installer (its channel values come from its file name); inside the
# sandbox the installer file is mounted over that very path, so the program that runs is the
# released file, under the test's name.
bin=$base/bin
work=$base/work
rm -rf "$bin" "$work"
mkdir -p "$bin" "$work"
# The work folder is mounted at its own path inside the clean system: its mount point is made here,
# as root, since the installer's sandbox may run as an ordinary user, who cannot make it there.
mkdir -p "$root$work"
sandbox=(bwrap --bind "$root" / --proc /proc --dev /dev --bind /tmp /tmp --bind "$work" "$work"
         --die-with-parent --unsetenv LD_PRELOAD --unsetenv LD_LIBRARY_PATH)
cat > "$bin/Xvfb" <<WRAP
#!/bin/sh
exec ${sandbox[*]} /usr/bin/Xvfb "\$@"
WRAP
cat > "$bin/installer" <<WRAP
#!/bin/sh
self=\$(readlink -f "\$0")
exec ${sandbox[*]} --ro-bind "$root/opt/VantoriaSetup" "\$self" "\$self" "\$@"
WRAP
chmod +x "$bin/Xvfb" "$bin/installer"

drive=(--installer "$bin/installer" --render-tool "$render_tool" --skin "$skin"
       --ca /tmp/vantoria-local/ca.pem --stats-key "$stats_key" --work "$work")

say "a whole installation inside the clean system (libcurl-gnutls.so.4 only)"
# The case checks the installed files, links, registry and record itself; its site's logs stay.
PATH=$bin:$PATH python3 tests/e2e/installer_e2e.py "${drive[@]}" whole_install
echo "statistics events the local site received:"
python3 -m vantoria_harness.local_site events "$work/whole_install/nginx" --stats-key "$stats_key"

say "libcurl removed from the clean system"
chroot "$root" dpkg --purge --force-depends libcurl3-gnutls 2>&1 | sed 's/^/  /'
for name in libcurl.so.4 libcurl-gnutls.so.4; do
  if [ -e "$root$libdir/$name" ]; then echo "$name: present"; else echo "$name: absent"; fi
done
PATH=$bin:$PATH python3 scripts/clean_system/missing_libcurl.py "${drive[@]}"

if [ $keep -eq 0 ]; then
  rm -rf "$root" "$work"
fi
say "the installer file ran on the clean system: a whole installation, and a clear failure without libcurl"
}
export base cache keep release render_tool skin stats_key tarball
export -f say drive_in_clean_system
unshare -n bash -c 'set -euo pipefail; ip link set lo up; drive_in_clean_system'
