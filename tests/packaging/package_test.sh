#!/bin/sh
# The Debian package as the README makes it (a Release build tree, then
# cpack -G DEB), unpacked into a scratch root: what it holds, what it depends
# on, and that the installed programs answer. Also checks the desktop entry,
# the AppStream metadata and the manual pages with the tools that read them.
# Usage: package_test.sh SOURCE_DIR SCRATCH_DIR
set -eu
src=$1
scratch=$2
id=io.github.tavrelin.Tavrelin
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in desktop-file-validate appstreamcli man dpkg-deb dpkg-shlibdeps cpack ninja; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/test.sh installs it)"
done

desktop-file-validate "$src/packaging/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$src/packaging/$id.metainfo.xml" || fail "AppStream metadata"
for page in tavrelin.1 tavrelin-cli.1; do
  # The check lintian makes: any warning of man or groff fails.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$src/packaging/man/$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

build=$scratch/build
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRELIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${TAVRELIN_PACKAGE_JOBS:-2}" >/dev/null
rm -f "$build"/tavrelin_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
set -- "$build"/tavrelin_*.deb
[ -f "$1" ] || fail "cpack made no .deb"
deb=$1

root=$scratch/root
rm -rf "$root"
dpkg -x "$deb" "$root"
for file in bin/tavrelin bin/tavrelin-cli \
    share/applications/$id.desktop \
    share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/256x256/apps/$id.png \
    share/metainfo/$id.metainfo.xml \
    share/dbus-1/services/$id.service \
    share/man/man1/tavrelin.1.gz share/man/man1/tavrelin-cli.1.gz \
    share/bash-completion/completions/tavrelin-cli; do
  [ -e "$root/usr/$file" ] || fail "the package lacks usr/$file"
done
for page in tavrelin tavrelin-cli; do
  gzip -t "$root/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is not gzip"
  zcat "$root/usr/share/man/man1/$page.1.gz" | cmp -s - "$src/packaging/man/$page.1" || fail "$page.1.gz differs"
done
grep -qx "Exec=/usr/bin/tavrelin" "$root/usr/share/dbus-1/services/$id.service" || fail "D-Bus service Exec"
grep -qx "Exec=tavrelin %F" "$root/usr/share/applications/$id.desktop" || fail "desktop entry Exec"

# The installed programs run as they are: they link Qt from the system.
"$root/usr/bin/tavrelin-cli" --help | grep -q "tavrelin-cli" || fail "installed tavrelin-cli --help"
# The app answers --help before the toolkit starts, so no display is needed.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/tavrelin" --help | grep -q "Usage: tavrelin" ||
  fail "installed tavrelin --help"
"$root/usr/bin/tavrelin" --version | grep -q "^tavrelin [0-9]" || fail "installed tavrelin --version"

info=$(dpkg-deb -I "$deb")
echo "$info" | grep -q "^ Depends:.*libqt6widgets6" || fail "Depends names no Qt: $info"
echo "$info" | grep -q "^ Section: video" || fail "Section"
echo "$info" | grep -q "^ Maintainer: ." || fail "Maintainer"
echo "package ok: $deb"
