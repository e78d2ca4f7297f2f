#!/usr/bin/env bash
# Builds the release module for Linux and for Windows and writes the packages
# into dist/ (or $DIST_DIR):
#   pumo-<version>-linux-x86_64.tar.gz      Pumo.clap, Pumo.vst3, bin/pumo-render and its man page,
#                                           install note, licences
#   pumo_<version>_amd64.deb                /usr/lib/clap/Pumo.clap, /usr/lib/vst3/Pumo.vst3,
#                                           /usr/lib/lv2/Pumo.lv2, /usr/bin/pumo-render and its
#                                           man page, licences in /usr/share/doc/pumo
#   pumo-<version>-windows-x64.zip          Pumo.clap (the DLL), Pumo.vst3, install note, licences
#   pumo-<version>-windows-x64-setup.exe    installs into %COMMONPROGRAMFILES%\CLAP and \VST3, uninstaller
# The Linux packages carry the LV2 bundle Pumo.lv2 too. Arguments go to both
# configures. The builds are build-release/ and
# build-win-release/ (or $PACKAGE_BUILD_DIR, $PACKAGE_WIN_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="${DIST_DIR:-$root/dist}"
linux_build="${PACKAGE_BUILD_DIR:-$root/build-release}"
windows_build="${PACKAGE_WIN_BUILD_DIR:-$root/build-win-release}"
# Archive entries carry the time of the last commit, so the same sources
# give the same archives.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}"

"$root/scripts/setup.sh"

cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

# Configures and builds what the packages hold: the module with its VST3
# bundle, and the LV2 bundle on Linux.
build_module() {
  local build="$1"
  shift
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPUMO_TESTS=OFF "$@" >/dev/null
  cmake --build "$build" --target pumo_install_parts
}
build_module "$linux_build" "$@"
build_module "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "$@"
version="$(cache_value "$linux_build" CMAKE_PROJECT_VERSION)"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
# The trees as installed: Linux with the prefix /usr, Windows with the prefix
# C:/Program Files. Packages hold plain files: 644, folders 755.
# Stripped, as Debian wants its programs and libraries.
DESTDIR="$stage/linux" cmake --install "$linux_build" --prefix /usr --strip >/dev/null
cmake --install "$windows_build" --prefix "$stage/windows" >/dev/null
chmod -R u=rwX,go=rX "$stage"
linux_tree="$stage/linux/usr"
windows_tree="$stage/windows"
mkdir -p "$dist"

# Packs a folder of $stage into an archive whose entries carry no owner or
# build time of this machine.
pack_tar_gz() {
  tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" -cf - "$1" |
    gzip -9n >"$2"
}
pack_zip() {
  (cd "$stage" && find "$1" -print0 | xargs -0 touch -h -d "@$SOURCE_DATE_EPOCH" &&
    find "$1" -type f | LC_ALL=C sort | cmake -E tar cf "$2" --format=zip --files-from=/dev/stdin)
}

# Linux archive: the module at the top, the bundles and the man page beside it,
# pumo-render in bin/ (where it looks for the module one folder up).
name="pumo-$version-linux-x86_64"
mkdir -p "$stage/$name/bin"
cp "$linux_tree/lib/clap/Pumo.clap" "$linux_tree"/share/doc/pumo/* "$root/packaging/linux/INSTALL.txt" \
  "$linux_tree/share/man/man1/pumo-render.1" "$stage/$name/"
cp -r "$linux_tree/lib/lv2/Pumo.lv2" "$linux_tree/lib/vst3/Pumo.vst3" "$stage/$name/"
cp "$linux_tree/bin/pumo-render" "$stage/$name/bin/"
pack_tar_gz "$name" "$dist/$name.tar.gz"

# Debian package: the installed tree, Debian's changelog and copyright, and
# the libraries the module and pumo-render link as Depends; man pages go
# compressed.
deb="$stage/deb"
cp -a "$stage/linux" "$deb"
gzip -9n "$deb/usr/share/man/man1/pumo-render.1"
doc="$deb/usr/share/doc/pumo"
maintainer="Melvo <pumo@melvo.example>"
{
  printf 'pumo (%s) unstable; urgency=medium\n\n  * Pumo %s.\n\n' "$version" "$version"
  printf ' -- %s  %s\n' "$maintainer" "$(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$doc/changelog.gz"
{
  printf 'Pumo %s\n\nPumo is under the MIT License below. THIRD-PARTY.md in this folder lists\n' "$version"
  printf 'the parts the module carries and their terms; OFL-*.txt are its fonts'"'"' licences.\n\n'
  cat "$root/LICENSE"
} >"$doc/copyright"
mkdir -p "$stage/shlibdeps/debian"
printf 'Source: pumo\n\nPackage: pumo\nArchitecture: amd64\n' >"$stage/shlibdeps/debian/control"
mapfile -t elf_files < <(find "$deb/usr/lib" -type f \( -name '*.clap' -o -name '*.so' \); echo "$deb/usr/bin/pumo-render")
depends="$(cd "$stage/shlibdeps" && dpkg-shlibdeps -O "${elf_files[@]/#/-e}" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')"
mkdir -m 755 "$deb/DEBIAN"
(cd "$deb" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$deb/DEBIAN/md5sums"
cat >"$deb/DEBIAN/control" <<EOF
Package: pumo
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$deb" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Description: ducker audio plug-in (CLAP, VST3, LV2) that pumps a track around the kick
 Pumo turns a track down each time the kick hits, so the track pumps around
 it. One instance in Send mode on the kick publishes its hits on a letter;
 every instance ducking on that letter follows, across tracks and host
 processes, with no routing in the host. It has an OpenGL editor.
 .
 This package installs the CLAP plug-in into /usr/lib/clap, the VST3 bundle
 into /usr/lib/vst3 and the LV2 bundle into /usr/lib/lv2, where hosts look
 for plug-ins of all users, and pumo-render, which plays audio files through
 the plug-in as a session would.
EOF
chmod 644 "$deb/DEBIAN/control" "$deb/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$deb" "$dist/pumo_${version}_amd64.deb" >/dev/null

# Windows archive, with Windows line ends in the note.
name="pumo-$version-windows-x64"
mkdir "$stage/$name"
cp "$windows_tree/Common Files/CLAP/Pumo.clap" "$windows_tree"/Pumo/* "$stage/$name/"
sed 's/$/\r/' "$root/packaging/windows/INSTALL.txt" >"$stage/$name/INSTALL.txt"
cp -r "$windows_tree/Common Files/VST3/Pumo.vst3" "$stage/$name/"
pack_zip "$name" "$dist/$name.zip"

# Windows installer.
nsis_options=(-DVERSION="$version" -DSTAGE="$windows_tree" -DOUTFILE="$dist/$name-setup.exe"
  -DSIZE_KB="$(du -sk "$windows_tree" | cut -f1)")
makensis -V2 -INPUTCHARSET UTF8 "${nsis_options[@]}" "$root/packaging/windows/pumo.nsi" >/dev/null

for package in "pumo-$version-linux-x86_64.tar.gz" "pumo_${version}_amd64.deb" "$name.zip" "$name-setup.exe"; do
  echo "package: $dist/$package ($(du -k "$dist/$package" | cut -f1) KiB)"
done
