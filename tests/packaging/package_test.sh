#!/bin/sh
# The Debian package as the README makes it (a Release build tree, then
# cpack -G DEB), unpacked into a scratch root: what it holds, what it depends
# on, and that the installed programs answer. Also checks the desktop entry,
# the AppStream metadata, the manual pages and the package itself with the
# tools that read them: every remark they make fails the test, except the
# ones named below with the reason each stays.
# Usage: package_test.sh SOURCE_DIR SCRATCH_DIR
set -eu
src=$1
scratch=$2
id=io.github.tavrelin.Tavrelin
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in desktop-file-validate appstreamcli lintian man dpkg-deb dpkg-shlibdeps dpkg-parsechangelog cpack ninja; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/test.sh installs it)"
done

# Hints too: a hint is what the next desktop will refuse.
remarks=$(desktop-file-validate "$src/packaging/$id.desktop" 2>&1) || fail "desktop entry: $remarks"
[ -z "$remarks" ] || fail "desktop entry: $remarks"

# Kept: cid-contains-uppercase-letter. The component id is the D-Bus name
# the app owns and the desktop entry's name, which DBusActivatable ties to
# that name; the released id stays so that software centres keep seeing one
# app.
remarks=$(appstreamcli validate --pedantic --no-net "$src/packaging/$id.metainfo.xml" 2>&1) ||
  fail "AppStream metadata: $remarks"
left=$(echo "$remarks" | grep -E '^[EWIP]: ' | grep -v "^P: $id:[0-9]*: cid-contains-uppercase-letter $id\$" || true)
[ -z "$left" ] || fail "AppStream metadata: $left"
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
    share/bash-completion/completions/tavrelin-cli \
    share/doc/tavrelin/copyright share/doc/tavrelin/changelog.gz; do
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

version=$(dpkg-deb -f "$deb" Version)
# The version lives in CMakeLists.txt; NEWS, the changelog made from it and
# the AppStream releases follow it.
# Any warning of the parser (a bad date line, say) fails the comparison.
newest=$(dpkg-parsechangelog -l "$root/usr/share/doc/tavrelin/changelog.gz" -S Version 2>&1) || fail "changelog: $newest"
[ "$newest" = "$version" ] || fail "changelog's newest release $newest, package $version"
grep -q "<release version=\"$version\"" "$src/packaging/$id.metainfo.xml" ||
  fail "AppStream metadata lacks release $version"
grep -q "^License: Expat" "$root/usr/share/doc/tavrelin/copyright" || fail "copyright names no licence"

# -I --pedantic: every remark down to the informational and pedantic ones.
remarks=$(lintian -I --pedantic --no-tag-display-limit "$deb" 2>&1) || fail "lintian: $remarks"
# Kept: spelling-error-in-binary for a word that is nowhere in the sources.
# The optimiser stores long texts as overlapping pieces (one reads
# "withoout", from "...MP4 without re-encoding."), and lintian reads the
# pieces as words; a real typo is a word of the sources and still fails
# (a whole word: "nott" is no typo for being part of "NotTaken").
left=$(echo "$remarks" | grep -E '^[EWIPX]: ' | while IFS= read -r line; do
  word=$(echo "$line" | sed -n 's/^I: tavrelin: spelling-error-in-binary \([^ ]*\) .*/\1/p')
  [ -n "$word" ] && ! grep -rqiwF -- "$word" "$src/src" && continue
  echo "$line"
done)
[ -z "$left" ] || fail "lintian: $left"

info=$(dpkg-deb -I "$deb")
echo "$info" | grep -q "^ Depends:.*libqt6widgets6" || fail "Depends names no Qt: $info"
echo "$info" | grep -q "^ Depends:.*libavcodec[0-9]" || fail "Depends names no libavcodec: $info"
echo "$info" | grep -q "^ Recommends:.*qt6-translations-l10n" || fail "Recommends no Qt translations: $info"
echo "$info" | grep -q "^ Section: video" || fail "Section"
echo "$info" | grep -q "^ Maintainer: ." || fail "Maintainer"
echo "package ok: $deb"
