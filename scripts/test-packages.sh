#!/usr/bin/env bash
# Takes the packages that scripts/package.sh wrote into dist/ (or $DIST_DIR)
# as a user's machine would:
#  - the archives hold the module, the VST3 bundle, the install note and the
#    licences, the Linux one pumo-render and its man page too;
#  - the .deb installs into a scratch root with dpkg, its module loads from
#    there through pumo-info (the test hosts' loader) and its VST3 bundle
#    through vst3-load (the VST3 test host's), its LV2 bundle's Turtle
#    validates, man formats its man page without a warning, and lintian
#    finds no error;
#  - pumo-render, run from where each Linux package puts it, renders the demo
#    through the module that package put beside it;
#  - the Linux archive's install note, its commands as written, installs into a
#    fresh home, and again over a running host that has the old module loaded;
#    scripts/run.sh installs over a running host too;
#  - the Windows installer runs silently under Wine in a fresh prefix, the
#    module lands in C:\Program Files\Common Files\CLAP and the bundle in
#    ...\VST3, both load from there, and the uninstaller Add/Remove Programs
#    knows removes them and its entry; while a host holds the module both
#    refuse, leaving the install as it was.
# pumo-info, vst3-load and module_holder (the running host) come from the test
# builds, build/ and build-win/ (or $BUILD_DIR and $WIN_BUILD_DIR), the version
# from the first of them; scripts/run.sh builds into build-release/ (or
# $PACKAGE_BUILD_DIR), the build scripts/package.sh made.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="${DIST_DIR:-$root/dist}"
build="${BUILD_DIR:-$root/build}"
windows_build="${WIN_BUILD_DIR:-$root/build-win}"
package_build="${PACKAGE_BUILD_DIR:-$root/build-release}"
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

# renders_through PROGRAM MODULE: pumo-render, started by its path with no
# --plugin, renders the demo through the module its package put beside it
# (the dynamic loader names each module it opens).
renders_through() {
  local out
  out="$(mktemp -d "$work/render.XXXXXX")"
  LD_DEBUG=files "$1" --out "$out" >"$out.log" 2>&1 || { cat "$out.log"; return 1; }
  grep -qF "file=$2 [0];  dynamically loaded by $1" "$out.log" || {
    grep -F 'dynamically loaded' "$out.log"
    echo "^ not $2"
    return 1
  }
  test -s "$out/demo-pumped-mix.wav"
}

# man_clean PAGE: man formats the page without a warning.
man_clean() {
  local warnings
  warnings="$(man --warnings -l "$1" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
}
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

# A running host that has modules loaded: module_holder, fed requests on
# descriptor 7; it answers each with "same" while the modules it holds read
# as they did when loaded. hold_start COMMAND... starts it and waits until it
# holds them.
hold_start() {
  rm -f "$work/holder-in"
  mkfifo "$work/holder-in"
  "$@" <"$work/holder-in" >"$work/holder-out" 2>&1 &
  holder=$!
  exec 7>"$work/holder-in"
  holder_answers '^holding'
}
# holder_answers PATTERN: waits (at most two minutes) for the holder's line
# (Windows programs end theirs with CR).
holder_answers() {
  local tenths
  for ((tenths = 0; tenths < 1200; tenths++)); do
    grep -qE "$1" "$work/holder-out" && return 0
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
  done
  echo "the host holding the modules said:"
  sed 's/^/  /' "$work/holder-out"
  return 1
}
# holder_unharmed: the holder calls into its modules once more, they read as
# they did, and it ends with status 0.
holder_unharmed() {
  local status=0
  echo >&7
  holder_answers '^(same|changed)' && grep -qE $'^same\r?$' "$work/holder-out" || status=1
  exec 7>&-
  wait "$holder" || { echo "the host holding the modules ended with status $?"; status=1; }
  return "$status"
}
# A module grown by this much stands for an older one: longer than the new
# one, so that copying the new one over it in place cuts off pages a host
# has mapped.
older_tail_bytes=65536
make_older() { head -c "$older_tail_bytes" /dev/zero >>"$1"; }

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
expect "the Linux archive holds Pumo.clap, the VST3 and LV2 bundles, pumo-render and its man page, the install note and the licences" \
  holds "$work/linux-archive" Pumo.clap Pumo.vst3/Contents/x86_64-linux/Pumo.so Pumo.lv2/Pumo.so Pumo.lv2/manifest.ttl \
  Pumo.lv2/Pumo.ttl bin/pumo-render pumo-render.1 INSTALL.txt LICENSE "${licences[@]}"
archive_files "$windows_archive" >"$work/windows-archive"
expect "the Windows archive holds Pumo.clap, the VST3 bundle, the install note and the licences" \
  holds "$work/windows-archive" Pumo.clap Pumo.vst3/Contents/x86_64-win/Pumo.vst3 INSTALL.txt LICENSE.txt "${licences[@]}"

# The Linux install note's commands as written: the lines it indents by four
# spaces, those without sudo for one user, those with sudo for all users. The
# ones for all users run without sudo into a scratch root standing for /.
# Each set runs in the unpacked archive, first into an empty home or root,
# then again over an older install while a host holds its modules.
tar -xzf "$linux_archive" -C "$work"
unpacked="$work/pumo-$version-linux-x86_64"
expect "the archive's bin/pumo-render renders the demo through the archive's Pumo.clap" \
  renders_through "$unpacked/bin/pumo-render" "$unpacked/Pumo.clap"
sed -n 's/^    \([^ ].*\)$/\1/p' "$unpacked/INSTALL.txt" >"$work/note-commands"
grep -v '^sudo ' "$work/note-commands" >"$work/user-commands" || true
system_root="$work/system-root"
grep '^sudo ' "$work/note-commands" | sed "s/sudo //g; s| /usr/| $system_root/usr/|g" >"$work/system-commands" || true
# run_note COMMANDS HOME: runs them.
run_note() {
  local command
  [ -s "$1" ] || { echo "the note gives no commands"; return 1; }
  while IFS= read -r command; do
    echo "\$ $command"
    (cd "$unpacked" && HOME="$2" bash -euo pipefail -c "$command") || return 1
  done <"$1"
}
# installed_as_unpacked CLAP_FOLDER LV2_FOLDER: the modules there are the
# archive's, the module loads and an LV2 host finds the bundle; the VST3
# bundle is in the vst3 folder beside lv2.
installed_as_unpacked() {
  cmp "$unpacked/Pumo.clap" "$1/Pumo.clap" && diff -r "$unpacked/Pumo.lv2" "$2/Pumo.lv2" &&
    loads "$build/tools/pumo-info" "$1/Pumo.clap" &&
    LV2_PATH="$2" lv2info urn:io.qe4:pumo >"$work/lv2info" && grep -qx urn:io.qe4:pumo "$work/lv2info" &&
    diff -r "$unpacked/Pumo.vst3" "${2%lv2}vst3/Pumo.vst3"
}
# note_installs COMMANDS HOME CLAP_FOLDER LV2_FOLDER
note_installs() { run_note "$1" "$2" && installed_as_unpacked "$3" "$4"; }
note_installs_over_running_host() {
  make_older "$3/Pumo.clap" && make_older "$4/Pumo.lv2/Pumo.so" &&
    hold_start "$build/tests/packages/module_holder" "$3/Pumo.clap" "$4/Pumo.lv2/Pumo.so" || return 1
  run_note "$1" "$2" || { holder_unharmed; return 1; }
  holder_unharmed && installed_as_unpacked "$3" "$4"
}
user_home="$work/user-home"
mkdir "$user_home" "$system_root"
expect "the install note's commands for one user install into an empty home" \
  note_installs "$work/user-commands" "$user_home" "$user_home/.clap" "$user_home/.lv2"
expect "they install again over a running host that has the old modules loaded, and it runs on (one user)" \
  note_installs_over_running_host "$work/user-commands" "$user_home" "$user_home/.clap" "$user_home/.lv2"
expect "the install note's commands for all users install into an empty root" \
  note_installs "$work/system-commands" "$user_home" "$system_root/usr/lib/clap" "$system_root/usr/lib/lv2"
expect "they install again over a running host that has the old modules loaded, and it runs on (all users)" \
  note_installs_over_running_host "$work/system-commands" "$user_home" "$system_root/usr/lib/clap" \
  "$system_root/usr/lib/lv2"

# scripts/run.sh installs ~/.clap/Pumo.clap over an older one that a running
# host holds, and renders its demo through the new one.
run_sh_installs_over_running_host() {
  local home="$work/run-home"
  mkdir -p "$home/.clap"
  cp "$unpacked/Pumo.clap" "$home/.clap/Pumo.clap"
  make_older "$home/.clap/Pumo.clap"
  cp "$home/.clap/Pumo.clap" "$work/run-older.clap"
  hold_start "$build/tests/packages/module_holder" "$home/.clap/Pumo.clap" || return 1
  HOME="$home" BUILD_DIR="$package_build" PUMO_RENDER_OUT="$work/run-out" "$root/scripts/run.sh" ||
    { holder_unharmed; return 1; }
  holder_unharmed && ! cmp -s "$work/run-older.clap" "$home/.clap/Pumo.clap" &&
    loads "$build/tools/pumo-info" "$home/.clap/Pumo.clap"
}
expect "scripts/run.sh installs over a running host that has the old module loaded, and it runs on" \
  run_sh_installs_over_running_host

# Debian package: its files, owned by root and readable by all, only in
# the folders of the plug-ins and of its papers.
dpkg --contents "$deb" >"$work/deb-contents"
deb_listing() {
  awk '$1 !~ /^d/ { sub(/^\.\//, "/", $6); print $6 }' "$work/deb-contents" | LC_ALL=C sort >"$work/deb-files"
  holds "$work/deb-files" /usr/lib/clap/Pumo.clap /usr/lib/vst3/Pumo.vst3/Contents/x86_64-linux/Pumo.so \
    /usr/share/doc/pumo/copyright /usr/share/doc/pumo/changelog.gz \
    /usr/share/doc/pumo/LICENSE "${licences[@]/#//usr/share/doc/pumo/}" || return 1
  if grep -vE '^/usr/(bin/pumo-render|lib/clap/Pumo\.clap|lib/lv2/Pumo\.lv2/[^/]*|lib/vst3/Pumo\.vst3/.*|share/doc/pumo/[^/]*|share/man/man1/pumo-render\.1\.gz)$' "$work/deb-files"; then
    echo "^ outside the package's folders"
    return 1
  fi
  if awk '$2 != "root/root" || ($1 !~ /^d/ && $1 != ($6 == "./usr/bin/pumo-render" ? "-rwxr-xr-x" : "-rw-r--r--"))' \
    "$work/deb-contents" | grep .; then
    echo "^ not root's, or not a plain readable file (a runnable one for the program)"
    return 1
  fi
}
expect "the .deb installs /usr/lib/clap/Pumo.clap, /usr/bin/pumo-render (755) and its man page and licences, owned by root, mode 644" \
  deb_listing
expect "the .deb depends on the libraries the module and pumo-render link" \
  sh -c "dpkg-deb --field '$deb' Depends | grep -E '(^|, )libc6 .*libx11-6' | grep -E 'libsndfile1' | grep -E 'libcairo2'"
dpkg -x "$deb" "$work/root"
expect "the module the .deb installs loads through pumo-info" \
  loads "$build/tools/pumo-info" "$work/root/usr/lib/clap/Pumo.clap"
expect "the LV2 bundle the .deb installs is whole and its Turtle valid" \
  sh -c "test -f '$work/root/usr/lib/lv2/Pumo.lv2/Pumo.so' && '$root/tests/lv2/validate.sh' '$work/root/usr/lib/lv2/Pumo.lv2'"
expect "the VST3 bundle the .deb installs loads as VST3 hosts load it" \
  loads_vst3 "$build/tests/vst3_host/vst3-load" "$work/root/usr/lib/vst3/Pumo.vst3"
expect "the .deb's /usr/bin/pumo-render renders the demo through the .deb's Pumo.clap" \
  renders_through "$work/root/usr/bin/pumo-render" "$work/root/usr/lib/clap/Pumo.clap"
expect "man finds nothing to warn of in the .deb's pumo-render.1.gz" \
  man_clean "$work/root/usr/share/man/man1/pumo-render.1.gz"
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
  loads_vst3 wine_run "$windows_build/tests/vst3_host/vst3-load.exe" 'C:\Program Files\Common Files\VST3\Pumo.vst3'
registered() { wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }
expect "Add/Remove Programs lists Pumo $version" test "$(registered DisplayVersion)" = "$version"
uninstaller="$(registered QuietUninstallString)"
# "C:\Program Files\Pumo\Uninstall.exe" /S: the program in quotes, its argument after.
uninstall_program="$(sed -n 's/^"\([^"]*\)" *\(.*\)$/\1/p' <<<"$uninstaller")"
uninstall_argument="$(sed -n 's/^"\([^"]*\)" *\(.*\)$/\2/p' <<<"$uninstaller")"

# Over a running host: an older install (this module grown, an older version
# in Add/Remove Programs) whose Pumo.clap a host has loaded. The installer and
# the uninstaller refuse with NSIS's "aborted by script" (2), changing
# nothing; once the host is gone the installer replaces the module. The
# uninstaller runs in place, as a deployment tool runs it to learn its exit
# code (its copy of itself would return at once): the raw command line
# '"...\Uninstall.exe" /S _?=<its folder>', which only a batch file passes.
installed_clap="$drive_c/Program Files/Common Files/CLAP/Pumo.clap"
older_version=0.0.1
cp "$installed_clap" "$work/new.clap"
make_older "$installed_clap"
cp "$installed_clap" "$work/older.clap"
wine reg add "$uninstall_key" /v DisplayVersion /d "$older_version" /f >/dev/null 2>&1
printf '@%s _?=%s\r\n@exit /b %%errorlevel%%\r\n' "$uninstaller" "$(registered InstallLocation)" \
  >"$drive_c/uninstall-in-place.bat"
refused() {
  local status=0
  "$@" || status=$?
  echo "exit status $status (2 expected)"
  [ "$status" -eq 2 ]
}
older_install_whole() {
  local listed
  listed="$(registered DisplayVersion)"
  cmp "$work/older.clap" "$installed_clap" || return 1
  test -f "$drive_c/Program Files/Pumo/Uninstall.exe" || { echo "Uninstall.exe is gone"; return 1; }
  [ "$listed" = "$older_version" ] || { echo "Add/Remove Programs lists '$listed', not $older_version"; return 1; }
}
expect "a host loads the installed Pumo.clap" \
  hold_start wine "$windows_build/tests/packages/module_holder.exe" "$clap_folder\\Pumo.clap"
expect "the installer refuses while a host has Pumo.clap loaded" refused wine_run "$installer" /S
expect "it leaves the older Pumo.clap and Add/Remove Programs' older version" older_install_whole
expect "the uninstaller refuses while a host has Pumo.clap loaded" \
  refused wine_run cmd /c 'C:\uninstall-in-place.bat'
expect "it leaves Pumo.clap, its own folder and the Add/Remove Programs entry" older_install_whole
expect "the host that has Pumo.clap loaded runs on" holder_unharmed
expect "a program opens the installed Pumo.clap without letting it be deleted" \
  hold_start wine "$windows_build/tests/packages/module_holder.exe" --open "$clap_folder\\Pumo.clap"
expect "the uninstaller stops while such a program holds Pumo.clap" refused wine_run cmd /c 'C:\uninstall-in-place.bat'
expect "it leaves Pumo.clap, its own folder and the Add/Remove Programs entry" older_install_whole
expect "the program that holds Pumo.clap open runs on" holder_unharmed
installs_new() {
  wine_run "$installer" /S && cmp "$work/new.clap" "$installed_clap" && test "$(registered DisplayVersion)" = "$version"
}
expect "once the host is gone the installer replaces Pumo.clap and records Pumo $version" installs_new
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
