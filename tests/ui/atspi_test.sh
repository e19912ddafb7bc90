#!/bin/sh
# The real window read over AT-SPI under Xvfb, with its own session and
# accessibility buses. Usage: atspi_test.sh BUILD_DIR
# Needs: xvfb-run, dbus-run-session, at-spi2-core, python3-pyatspi.
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
printf 'x' > "$work/a.mov"
export XDG_CONFIG_HOME="$work/config"
xvfb-run -a -s "-screen 0 1000x760x24" dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  bus=$!
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$1/src/app/tavrelin" "$3/a.mov" &
  app=$!
  status=0
  /usr/bin/python3 "$2/atspi_read.py" "$3" || status=$?
  kill "$app" "$bus"
  wait "$app" 2>/dev/null || true
  exit $status
' sh "$build" "$here" "$work"
