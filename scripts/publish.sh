#!/bin/sh
# The publisher's command: writes what the download server needs beside a package.
#
#   scripts/publish.sh PACKAGE.zip [SECRET_KEY]
#
# PACKAGE.zip.index   the entry index (docs/PACKAGE_INDEX.md): where each entry lies in the
#                     package and the hashes of its bytes and of its content
# PACKAGE.zip.minisig the minisign signature of the package, made with SECRET_KEY (minisign's own
#                     default, ~/.minisign/minisign.key, when none is given); its trusted comment
#                     carries the index's BLAKE2b-512 hash, so the one signature covers both
#
# Upload both beside the package (package.zip, package.zip.minisig, package.zip.index). minisign
# asks for the key's password unless the key has none.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 PACKAGE.zip [SECRET_KEY]" >&2
  exit 2
fi
package=$1
if [ ! -f "$package" ]; then
  echo "$0: no package at $package" >&2
  exit 1
fi
command -v minisign >/dev/null || { echo "$0: minisign is not installed (apt-get install minisign)" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
# Both files are made under temporary names and take their names together once both are made, so
# that a failure leaves the earlier pair (if any) as it was: never a signature of another index.
index_tmp="$package.index.tmp"
signature_tmp="$package.minisig.tmp"
trap 'rm -f "$index_tmp" "$signature_tmp"' EXIT
index_hash=$(python3 "$here/publish/entry_index.py" "$package" "$index_tmp")
comment="timestamp:$(date +%s)	file:$(basename "$package")	index-blake2b512:$index_hash"

set -- -S -m "$package" -x "$signature_tmp" -t "$comment" ${2:+-s "$2"}
if ! minisign "$@"; then
  echo "$0: minisign could not sign $package" >&2
  exit 1
fi
mv -f "$index_tmp" "$package.index"
mv -f "$signature_tmp" "$package.minisig"
echo "$package.minisig"
echo "$package.index"
