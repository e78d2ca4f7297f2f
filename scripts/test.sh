#!/usr/bin/env bash
# Sets up, builds and runs every test, for Linux and then for Windows.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" -DPUMO_TESTS=ON
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# The Windows module, cross-built and tested under Wine.
"$root/scripts/test-windows.sh"
"$root/scripts/fuzz.sh"
"$root/scripts/tsan.sh"
