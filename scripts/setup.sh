#!/usr/bin/env bash
# Installs what the build and the tests need from Debian packages. Idempotent,
# and quick when everything is already there.
#   setup.sh          installs what is missing
#   setup.sh --list   prints the packages it installs, one a line
set -euo pipefail

packages=(
  g++ cmake ninja-build           # build
  dpf-source                      # CLAP headers, Pugl, NanoVG
  libstb-dev libgl-dev libopengl-dev libx11-dev libxext-dev libxrandr-dev libxcursor-dev  # editor
  libsndfile1-dev libcairo2-dev pkg-config  # pumo-render
  lv2-dev                         # the LV2 bundle (headers; lv2_validate for its test)
  liblilv-dev sordi lilv-utils    # the LV2 tests' host, the validator's checker, lv2info for the building document's command
  xvfb xauth libxtst-dev xclip    # editor tests under a virtual display
  googletest libgtest-dev libgmock-dev  # tests (GTest's CMake package reads GMock's targets where they are)
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64  # the Windows module, tested under Wine
  libbenchmark-dev                # benchmarks
  clang libclang-rt-14-dev llvm   # fuzzers (libFuzzer, sanitizers) and the ThreadSanitizer build (CMake takes llvm-ar where it is)
  locales                         # a comma-decimal locale for the number text tests
  qtractor jackd2 xdotool         # a real host plays a session headless
  juce-modules-source             # another real host: JUCE's plug-in hosting, built for a test
  ardour                          # and another: Ardour 7's headless tools (ardour7-lua, ardour7-export)
  libasound2-dev zlib1g-dev libxdamage-dev  # that test's helpers
  dpkg-dev lintian nsis           # packages: dependencies of the .deb, its check, the Windows installer
  man-db                          # the package test formats the man page with man --warnings
  clang-format git                # the tree's one style, checked on the tracked files
)
# npm, for the editor's fonts; installed only where no npm is found.
node_packages=(nodejs npm)

if [ "${1:-}" = --list ]; then
  printf '%s\n' "${packages[@]}" "${node_packages[@]}"
  exit 0
fi

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The value text must read and write a decimal point whatever the host's locale:
# the tests switch to a comma-decimal one.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  as_root sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
fi

# The editor's typefaces come from npm (package-lock.json pins them); the build
# embeds them from node_modules.
root="$(cd "$(dirname "$0")/.." && pwd)"
if ! command -v npm >/dev/null 2>&1; then
  echo "setup: installing ${node_packages[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${node_packages[@]}" >/dev/null
fi
if [ ! -f "$root/node_modules/.package-lock.json" ] || [ "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ]; then
  echo "setup: installing the editor's fonts (npm ci)"
  (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
fi
