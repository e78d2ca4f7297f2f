#!/usr/bin/env bash
# Cross-builds the Windows module and its tests with mingw-w64 into build-win/
# (or $WIN_BUILD_DIR) and runs every test under Wine: in a Wine prefix of the
# run's own, and on a virtual display that every program of the run shares.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${WIN_BUILD_DIR:-$root/build-win}"

WINEPREFIX="$(mktemp -d)"
export WINEPREFIX
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
# Booted before the build: test discovery runs the programs as they are linked.
"$root/scripts/wine-run.sh" --boot
cmake -S "$root" --preset windows -B "$build"
cmake --build "$build"
# Discovery ran without a display; Wine's desktop must start on the run's.
# A program that hangs fails after ten minutes instead of holding the run.
wineserver -k 2>/dev/null || true
wineserver -w
# The server stays up and Wine's background programs are started once, by one
# program, before the tests start many at a time: otherwise each test's start
# races the others' for them.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
  wineserver -p </dev/null >/dev/null 2>&1
  "$1" cmd /c exit 0
  ctest --test-dir "$2" --output-on-failure -j "$(nproc)" --timeout 600' warm-up "$root/scripts/wine-run.sh" "$build"
