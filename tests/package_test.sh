#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root, and checks that
# the programs and the desktop entry are there, that the entry starts the
# program, and that every library the programs need is found and belongs to
# a package the .deb depends on.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null
deb=$(ls "$scratch"/out/*.deb)
dpkg-deb -x "$deb" "$scratch/root"
depends=$(dpkg-deb -f "$deb" Depends)

fail() { echo "package test: $*" >&2; exit 1; }

# The package owning a library file; with merged /usr, dpkg may know it by
# its /lib name.
owner() {
  local real
  real=$(readlink -f "$1")
  dpkg -S "$real" 2>/dev/null || dpkg -S "${real#/usr}" 2>/dev/null || fail "no package owns $1"
}

for f in usr/bin/osmerin usr/bin/osmerin-docsite usr/share/osmerin/catalogue.tsv \
         usr/share/applications/osmerin.desktop; do
  [ -e "$scratch/root/$f" ] || fail "missing /$f"
done
desktop-file-validate "$scratch/root/usr/share/applications/osmerin.desktop"
grep -qx 'Exec=osmerin' "$scratch/root/usr/share/applications/osmerin.desktop" ||
  fail "the desktop entry does not start osmerin"

for program in osmerin osmerin-docsite; do
  binary="$scratch/root/usr/bin/$program"
  if ldd "$binary" | grep -q 'not found'; then
    ldd "$binary" >&2
    fail "$program needs a library that is not found"
  fi
  for library in $(objdump -p "$binary" | awk '/NEEDED/ { print $2 }'); do
    path=$(ldd "$binary" | awk -v l="$library" '$1 == l { print $3 }')
    package=$(owner "$path" | head -1 | cut -d: -f1)
    case "$package" in libgcc-s1) continue ;; esac  # essential, always there
    grep -qw -- "$package" <<<"$depends" || fail "$program needs $library from $package, not in Depends"
  done
done
echo "package test: $(basename "$deb") holds both programs, the catalogue and a valid desktop entry"
