#!/usr/bin/env bash
# Sets up, builds and runs every test, for Linux and then for Windows; builds
# the packages and tries them as a user's machine would; then checks that the
# set-up installs every package whose files all of this used.
#   scripts/test.sh --quick   the Linux build and its CTest alone, for the
#                             edit-build-test loop (no set-up, Wine or packages)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
if [ "${1:-}" = "--quick" ]; then
  BUILD_DIR="$build" "$root/scripts/build.sh" -DPUMO_TESTS=ON
  exec ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
fi
export WIN_BUILD_DIR="${WIN_BUILD_DIR:-$root/build-win}"
export FUZZ_BUILD_DIR="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
export TSAN_BUILD_DIR="${TSAN_BUILD_DIR:-$root/build-tsan}"
export PACKAGE_BUILD_DIR="${PACKAGE_BUILD_DIR:-$root/build-release}"
export PACKAGE_WIN_BUILD_DIR="${PACKAGE_WIN_BUILD_DIR:-$root/build-win-release}"
"$root/scripts/setup.sh"
"$root/scripts/check-format.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" -DPUMO_TESTS=ON
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# The Windows module, cross-built and tested under Wine.
"$root/scripts/test-windows.sh"
"$root/scripts/fuzz.sh"
"$root/scripts/tsan.sh"
"$root/scripts/package.sh"
BUILD_DIR="$build" "$root/scripts/test-packages.sh"
"$root/scripts/check-setup.sh" "$build" "$WIN_BUILD_DIR" "$FUZZ_BUILD_DIR" "$TSAN_BUILD_DIR" \
  "$PACKAGE_BUILD_DIR" "$PACKAGE_WIN_BUILD_DIR"
