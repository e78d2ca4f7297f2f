#!/usr/bin/env bash
# Sets up, builds, installs Pumo.clap where CLAP hosts look on Linux, and
# shows what a host sees when it loads the installed module.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-release}"
"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" -DPUMO_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
install_dir="$HOME/.clap"
mkdir -p "$install_dir"
cp "$build/products/pumo/Pumo.clap" "$install_dir/Pumo.clap"
echo "Installed $install_dir/Pumo.clap"
"$build/tools/pumo-info" "$install_dir/Pumo.clap"
