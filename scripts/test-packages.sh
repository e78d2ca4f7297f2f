#!/usr/bin/env bash
# Takes the packages that scripts/package.sh wrote into dist/ (or $DIST_DIR)
# as a user's machine would:
#  - the archives hold the module, the VST3 bundle, the install note and the licences;
#  - the .deb installs into a scratch root with dpkg, its module loads from
#    there through pumo-info (the test hosts' loader) and its VST3 bundle
#    through vst3-load (the VST3 test host's), its LV2 bundle's Turtle
#    validates, and lintian finds no error;
#  - the Windows installer runs silently under Wine in a fresh prefix, the
#    module lands in C:\Program Files\Common Files\CLAP and the bundle in
#    ...\VST3, both load from there, and the uninstaller Add/Remove Programs
#    knows removes them and its entry.
# pumo-info and vst3-load come from the test builds, build/ and build-win/ (or $BUILD_DIR
# and $WIN_BUILD_DIR), the version from the first of them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="${DIST_DIR:-$root/dist}"
build="${BUILD_DIR:-$root/build}"
windows_build="${WIN_BUILD_DIR:-$root/build-win}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"

work="$(mktemp -d)"
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

failures=0
checks=0
fail() {
  echo "package test FAILED: $*"
  failures=$((failures + 1))
}
# expect DESCRIPTION COMMAND...: the command must succeed.
expect() {
  local description="$1"
  shift
  checks=$((checks + 1))
  if "$@" >"$work/output" 2>&1; then
    echo "package test ok: $description"
  else
    fail "$description"
    sed 's/^/  /' "$work/output"
  fi
}
# Lists an archive's files (no folders) relative to its top folder.
archive_files() { cmake -E tar tf "$1" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort; }
# holds LISTING NAME...: every name is a line of the listing.
holds() {
  local listing="$1" name
  shift
  for name in "$@"; do
    grep -qxF -- "$name" "$listing" || { echo "missing: $name"; return 1; }
  done
}
# The module loads, its one plug-in is created and initialised, and it is this version.
loads() {
  "$@" >"$work/info" 2>&1 || { cat "$work/info"; return 1; }
  grep -qx 'plug-ins: 1' "$work/info" && grep -qx "  version:     $version" "$work/info" || { cat "$work/info"; return 1; }
}
# The VST3 bundle loads as a VST3 host loads it (the test hosts' own), and its class is this version.
loads_vst3() {
  "$@" >"$work/info" 2>&1 || { cat "$work/info"; return 1; }
  grep -qx 'class: Pumo' "$work/info" && grep -qx "version: $version" "$work/info" || { cat "$work/info"; return 1; }
}
licences=(THIRD-PARTY.md OFL-IBMPlexSans.txt OFL-SpaceGrotesk.txt OFL-JetBrainsMono.txt)

linux_archive="$dist/pumo-$version-linux-x86_64.tar.gz"
deb="$dist/pumo_${version}_amd64.deb"
windows_archive="$dist/pumo-$version-windows-x64.zip"
installer="$dist/pumo-$version-windows-x64-setup.exe"
for package in "$linux_archive" "$deb" "$windows_archive" "$installer"; do
  [ -f "$package" ] || fail "no $package: run scripts/package.sh"
done
[ "$failures" -eq 0 ] || exit 1

# Archives.
archive_files "$linux_archive" >"$work/linux-archive"
expect "the Linux archive holds Pumo.clap, the VST3 and LV2 bundles, the install note and the licences" \
  holds "$work/linux-archive" Pumo.clap Pumo.vst3/Contents/x86_64-linux/Pumo.so Pumo.lv2/Pumo.so Pumo.lv2/manifest.ttl \
  Pumo.lv2/Pumo.ttl INSTALL.txt LICENSE "${licences[@]}"
archive_files "$windows_archive" >"$work/windows-archive"
expect "the Windows archive holds Pumo.clap, the VST3 bundle, the install note and the licences" \
  holds "$work/windows-archive" Pumo.clap Pumo.vst3/Contents/x86_64-win/Pumo.vst3 INSTALL.txt LICENSE.txt "${licences[@]}"

# Debian package: its files, owned by root and readable by all, only in
# the folders of the plug-ins and of its papers.
dpkg --contents "$deb" >"$work/deb-contents"
deb_listing() {
  awk '$1 !~ /^d/ { sub(/^\.\//, "/", $6); print $6 }' "$work/deb-contents" | LC_ALL=C sort >"$work/deb-files"
  holds "$work/deb-files" /usr/lib/clap/Pumo.clap /usr/lib/vst3/Pumo.vst3/Contents/x86_64-linux/Pumo.so \
    /usr/share/doc/pumo/copyright /usr/share/doc/pumo/changelog.gz \
    /usr/share/doc/pumo/LICENSE "${licences[@]/#//usr/share/doc/pumo/}" || return 1
  if grep -vE '^/usr/(lib/clap/Pumo\.clap|lib/lv2/Pumo\.lv2/[^/]*|lib/vst3/Pumo\.vst3/.*|share/doc/pumo/[^/]*)$' "$work/deb-files"; then
    echo "^ outside the package's folders"
    return 1
  fi
  if awk '$2 != "root/root" || ($1 !~ /^d/ && $1 != "-rw-r--r--")' "$work/deb-contents" | grep .; then
    echo "^ not root's, or not a plain readable file"
    return 1
  fi
}
expect "the .deb installs /usr/lib/clap/Pumo.clap and its licences, owned by root, mode 644" deb_listing
expect "the .deb depends on the libraries the module links" \
  sh -c "dpkg-deb --field '$deb' Depends | grep -E '(^|, )libc6 .*libx11-6'"
dpkg -x "$deb" "$work/root"
expect "the module the .deb installs loads through pumo-info" \
  loads "$build/tools/pumo-info" "$work/root/usr/lib/clap/Pumo.clap"
expect "the LV2 bundle the .deb installs is whole and its Turtle valid" \
  sh -c "test -f '$work/root/usr/lib/lv2/Pumo.lv2/Pumo.so' && '$root/tests/lv2/validate.sh' '$work/root/usr/lib/lv2/Pumo.lv2'"
expect "the VST3 bundle the .deb installs loads as VST3 hosts load it" \
  loads_vst3 "$build/tests/vst3-load" "$work/root/usr/lib/vst3/Pumo.vst3"
expect "lintian finds no error in the .deb" lintian --fail-on error "$deb"
lintian_tags="$(lintian --display-info --fail-on none "$deb" 2>/dev/null | cut -d' ' -f1,3 | sort | uniq -c | tr -s ' ' | paste -sd,)"
echo "package test: lintian says${lintian_tags:- nothing}"

# Windows installer, in a prefix of its own.
"$root/scripts/wine-run.sh" --boot
wine_run() { "$root/scripts/wine-run.sh" "$@"; }
# Waits for every program of the prefix, the uninstaller's copy of itself
# included, and for the registry to reach the disk.
wine_settle() { wineserver -w; }
drive_c="$WINEPREFIX/drive_c"
clap_folder='C:\Program Files\Common Files\CLAP'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pumo'
expect "the installer runs silently (/S)" wine_run "$installer" /S
wine_settle
expect "the installer puts Pumo.clap into $clap_folder" test -f "$drive_c/Program Files/Common Files/CLAP/Pumo.clap"
expect "the module loads from $clap_folder through pumo-info" \
  loads wine_run "$windows_build/tools/pumo-info.exe" "$clap_folder\\Pumo.clap"
expect "the installer puts the VST3 bundle into C:\\Program Files\\Common Files\\VST3 and it loads as VST3 hosts load it" \
  loads_vst3 wine_run "$windows_build/tests/vst3-load.exe" 'C:\Program Files\Common Files\VST3\Pumo.vst3'
registered() { wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }
expect "Add/Remove Programs lists Pumo $version" test "$(registered DisplayVersion)" = "$version"
uninstaller="$(registered QuietUninstallString)"
# "C:\Program Files\Pumo\Uninstall.exe" /S: the program in quotes, its argument after.
uninstall_program="$(sed -n 's/^"\([^"]*\)" *\(.*\)$/\1/p' <<<"$uninstaller")"
uninstall_argument="$(sed -n 's/^"\([^"]*\)" *\(.*\)$/\2/p' <<<"$uninstaller")"
expect "the registered quiet uninstaller runs ($uninstaller)" wine_run "$uninstall_program" "$uninstall_argument"
wine_settle
expect "the uninstaller removes Pumo.clap, the VST3 bundle and its own folder" \
  test ! -e "$drive_c/Program Files/Common Files/CLAP/Pumo.clap" -a ! -e "$drive_c/Program Files/Common Files/VST3/Pumo.vst3" \
  -a ! -e "$drive_c/Program Files/Pumo"
expect "the uninstaller removes the Add/Remove Programs entry" sh -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"

if [ "$failures" -ne 0 ]; then
  echo "package tests: $failures of $checks checks FAILED"
  exit 1
fi
echo "package tests: all $checks checks passed"
