#!/usr/bin/env bash
# Sets up, builds, installs Pumo.clap where CLAP hosts look on Linux, and
# renders the built-in demo through the installed module.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-release}"
"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" -DPUMO_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
install_dir="$HOME/.clap"
# install writes a new file in place of the old one: a host that has the old
# one loaded keeps it (copied over in place, it would crash that host).
install -D -m 644 "$build/products/pumo/Pumo.clap" "$install_dir/Pumo.clap"
echo "Installed $install_dir/Pumo.clap"
out="${PUMO_RENDER_OUT:-$PWD/pumo-render-out}"
"$build/tools/render/pumo-render" --plugin "$install_dir/Pumo.clap" --out "$out"
echo "Rendered the demo into $out (demo-dry-mix.wav, demo-pumped-mix.wav, demo-reduction.png, ...)"
