#!/usr/bin/env bash
# Fails when the build or the tests used a file of a Debian package that a
# fresh machine would lack after scripts/setup.sh: one the set-up neither
# installs nor pulls in through dependencies. A machine that happens to have
# such a package never notices; a user's new machine stops in the middle.
#   check-setup.sh BUILD_DIR...
# What counts as used, in each build folder: the sources and headers of every
# compile (Ninja's deps log), every file the linker read (link-inputs/*.d,
# written by cmake/LinkInputs.cmake), the programs and files named on the
# build's command lines and the tests' command lines, and the CMake files the
# configure read; beside those, the programs the scripts start by name.
# A fresh machine is Debian's base system (what debootstrap installs: the
# packages of priority required) plus what apt would install for the set-up's
# list, worked out by apt itself against an empty package database.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -eq 0 ]; then
  echo "usage: check-setup.sh BUILD_DIR..." >&2
  exit 2
fi

# Programs that the scripts and the tests start by name, which no build
# folder records.
programs=(cmake ctest ninja npm node Xvfb xvfb-run xauth wine wineboot wineserver
  lv2_validate sord_validate lv2info qtractor jackd jack_rec jack_transport jack_wait xdotool
  dpkg-deb dpkg-shlibdeps lintian man makensis clang-format git)

# The Ardour test's tools.
programs+=(ardour7-lua ardour7-export)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Every path a build folder's compiles, links, commands, tests and configure used.
used_paths() {
  local build="$1"
  ninja -C "$build" -t deps | sed -n 's/^    //p'
  ninja -C "$build" -t query build.ninja | sed -n '/^  input:/,/^  outputs:/s/^    \(| \)\{0,1\}//p'
  if compgen -G "$build/link-inputs/*.d" >/dev/null; then
    sed 's/\\$//' "$build"/link-inputs/*.d | tr ' ' '\n' | grep -v ':$'
  fi
  # Command lines name compilers, tools and libraries, alone or after an
  # option (-I/..., --flag=/...); tests name scripts, emulators and tools.
  { ninja -C "$build" -t commands; ctest --test-dir "$build" --show-only=json-v1; } |
    tr ' \t",' '\n\n\n\n' | sed -e 's/^[^/]*=//' -e 's/^-[IL]//' -e 's/\\$//'
}

for build in "$@"; do
  if [ ! -f "$build/build.ninja" ]; then
    echo "check-setup: $build is no Ninja build folder" >&2
    exit 2
  fi
  used_paths "$build"
done >"$work/paths"
for program in "${programs[@]}"; do
  command -v "$program" || echo "$program (not found)"
done >>"$work/paths"

# Files outside the sources and build folders, each once, with '..' resolved
# but symbolic links kept: a development link like libOpenGL.so belongs to
# another package than the library it points to.
ours="$(realpath -s "$root" "$@")"
grep '^/' "$work/paths" | sort -u | xargs -r -d '\n' realpath -s -q -e -- | sort -u |
  awk -v ours="$ours" 'BEGIN { n = split(ours, folder, "\n") }
    { for (i = 1; i <= n; i++) if (index($0, folder[i] "/") == 1) next; print }' |
  while IFS= read -r path; do [ -f "$path" ] && echo "$path"; done >"$work/files" || true
grep ' (not found)$' "$work/paths" >"$work/missing-programs" || true

# Owner of each file, as "package[, package...]<TAB>path". dpkg knows each
# file under the name its package gave it: on a merged /usr,
# /usr/lib/x/libc.so.6 is known as /lib/x/libc.so.6, and a compiler found as
# /usr/bin/c++ is an alternative pointing to the package's own file.
owners_of() {
  { xargs -r dpkg-query --search 2>/dev/null || true; } |
    sed -n -e '/^diversion /d' -e 's/^\(.*\): \(\/.*\)$/\1\t\2/p' | sed 's/:[a-z0-9]*\(,\|\t\)/\1/g'
}
owners_of <"$work/files" >"$work/owners"
cut -f2 "$work/owners" | sort -u | comm -23 "$work/files" - >"$work/unknown"
while IFS= read -r path; do
  printf '%s\t%s\n' "${path#/usr}" "$path" "/usr$path" "$path" "$(realpath "$path")" "$path"
done <"$work/unknown" | awk -F'\t' '$1 != $2' >"$work/spellings"
cut -f1 "$work/spellings" | owners_of >"$work/spelled-owners"
# Back to the name the build used; what no spelling finds belongs to no package.
awk -F'\t' 'NR == FNR { owner[$2] = $1; next } ($1 in owner) && !($2 in found) { found[$2] = 1; print owner[$1] "\t" $2 }' \
  "$work/spelled-owners" "$work/spellings" >>"$work/owners"
cut -f2 "$work/owners" | sort -u | comm -23 "$work/files" - >"$work/unowned"

# The packages of a fresh machine after the set-up.
mapfile -t setup_packages < <("$root/scripts/setup.sh" --list)
base_packages="$(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Priority} ${Essential}\n' |
  awk '$1 == "ii" && ($3 == "required" || $4 == "yes") {print $2}')"
fresh_install() {
  # An empty package database and an empty download cache: apt lists every
  # package a new machine would download for these.
  : >"$work/status"
  mkdir -p "$work/archives/partial"
  apt-get -qq --print-uris --no-install-recommends -o Debug::NoLocking=1 -o Dir::State::status="$work/status" \
    -o Dir::Cache::archives="$work/archives" install $base_packages "${setup_packages[@]}"
}
if ! fresh_install >"$work/uris" 2>"$work/apt-errors"; then
  # The package lists may be missing or old: read them once more.
  if [ "$(id -u)" -eq 0 ]; then apt-get update -qq; else sudo apt-get update -qq; fi
  if ! fresh_install >"$work/uris" 2>"$work/apt-errors"; then
    echo "check-setup: apt cannot resolve the set-up's packages:"
    cat "$work/apt-errors"
    exit 1
  fi
fi
sed -n "s/^'[^']*' \([^_]*\)_.*/\1/p" "$work/uris" | sort -u >"$work/fresh"

# Each used file must come from a package of the fresh machine.
awk -F'\t' 'NR == FNR { fresh[$1] = 1; next }
  { n = split($1, owner, ", "); for (i = 1; i <= n; i++) if (owner[i] in fresh) next
    printf "check-setup: %s comes from %s, which scripts/setup.sh neither installs nor pulls in\n", $2, $1 }' \
  "$work/fresh" "$work/owners" >"$work/report"
failed=0
if [ -s "$work/report" ]; then
  cat "$work/report"
  failed=1
fi
if [ -s "$work/unowned" ]; then
  sed 's/^/check-setup: no Debian package holds /; s/$/ (the build and the tests use packaged files only)/' "$work/unowned"
  failed=1
fi
if [ -s "$work/missing-programs" ]; then
  sed 's/^/check-setup: program /' "$work/missing-programs"
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "check-setup: scripts/setup.sh must install each package named (a fresh machine lacks it)"
  exit 1
fi
echo "check-setup: the $(wc -l <"$work/files") files used come from $(cut -f1 "$work/owners" | tr ',' '\n' | sed 's/ //g' | sort -u | wc -l) packages of a fresh machine after scripts/setup.sh ($(wc -l <"$work/fresh") packages)"
