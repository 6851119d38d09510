#!/usr/bin/env bash
# Makes the minisign key pair that signs the local site's packages, unless it is there already:
#   make-signing-key.sh <secret key file>
# writes the secret key (without a password: a throw-away test key, mode 0600) and the public
# key beside it, with the extension ".pub" in place of the secret key's. An existing pair is
# kept: the build compiles the public key into the local profile, and the demo, the tests and
# the benchmarks sign with the secret key, so they all must agree on one pair. Prints the
# public key file.
set -euo pipefail

secret=${1:?usage: make-signing-key.sh <secret key file>}
dir=$(dirname "$secret")
name=$(basename "$secret")
public="$dir/${name%.*}.pub"
[ "$public" != "$secret" ] || public="$secret.pub"

mkdir -p "$dir"
# Builds and scripts may ask at the same moment: one of them makes the pair.
exec 9> "$dir/.signing-key.lock"
flock 9
if [ ! -s "$secret" ] || [ ! -s "$public" ]; then
  command -v minisign > /dev/null || { echo "make-signing-key.sh: minisign is not installed" >&2; exit 1; }
  umask 077
  work=$(mktemp -d "$dir/.make-key.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  minisign -G -W -p "$work/key.pub" -s "$work/key.key" > /dev/null
  chmod 644 "$work/key.pub"
  mv -f "$work/key.key" "$secret"
  mv -f "$work/key.pub" "$public"
fi
echo "$public"
