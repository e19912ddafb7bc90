#!/bin/sh
# Installs the build into a fresh prefix and checks the desktop integration:
# the programs, the launcher entry and its D-Bus service, the icons, valid
# AppStream metadata, the manual pages and the completion.
# Usage: install_test.sh BUILD_DIR
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT INT TERM
cmake --install "$1" --prefix "$prefix" >/dev/null
id=io.github.tavrelin.Tavrelin
for file in bin/tavrelin bin/tavrelin-cli share/applications/$id.desktop \
    share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/256x256/apps/$id.png \
    share/metainfo/$id.metainfo.xml share/man/man1/tavrelin.1.gz share/man/man1/tavrelin-cli.1.gz \
    share/bash-completion/completions/tavrelin-cli; do
  [ -e "$prefix/$file" ] || { echo "missing: $file"; exit 1; }
done
grep -qx "Exec=tavrelin %F" "$prefix/share/applications/$id.desktop"
grep -qx "MimeType=video/quicktime;" "$prefix/share/applications/$id.desktop"
grep -qx "DBusActivatable=true" "$prefix/share/applications/$id.desktop"
grep -qx "Exec=$prefix/bin/tavrelin" "$prefix/share/dbus-1/services/$id.service"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$id.desktop"
fi
echo "installed layout ok"
