#!/bin/sh
# Installs the build into a fresh prefix and checks the desktop integration:
# the program, the launcher entry, the icons and valid AppStream metadata.
# Usage: install_test.sh BUILD_DIR
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT INT TERM
cmake --install "$1" --prefix "$prefix" >/dev/null
id=io.github.tavrelin.Tavrelin
for file in bin/tavrelin bin/tavrelin-cli share/applications/$id.desktop \
    share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/256x256/apps/$id.png \
    share/metainfo/$id.metainfo.xml; do
  [ -e "$prefix/$file" ] || { echo "missing: $file"; exit 1; }
done
grep -qx "Exec=tavrelin" "$prefix/share/applications/$id.desktop"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$id.desktop"
fi
echo "installed layout ok"
