#!/bin/sh
# Screenshots of the desktop app on a virtual X display (Xvfb):
#   startup.png     the real `tavrelin` right after launch (the whole screen)
#   stop-button.png   the window while a job converts: "Convert all" has become "Stop"
#   batch-progress.png  the same a few seconds later: "N of M", the batch bar and the time left
#   close-question.png  the whole screen after closing the window then: the question it asks
#   stopped.png     the window after "Stop"
#   batch.png       the window after converting the rest of the folder of movies made with ffmpeg
#   about.png       the whole screen with the About box open
#   german.png      the real `tavrelin` in a German session with the folder listed (the whole screen)
#   command-line.png  `tavrelin FILE` and then `tavrelin FOLDER/` on one session bus: one window
#   small-screen.png  the real `tavrelin` at scale factor 2 on a 1366x768 screen (the whole screen)
# Usage: tests/ui/screenshot.sh [BUILD_DIR] [OUT_DIR]
# Needs: xvfb-run (xvfb, xauth), ffmpeg, dbus-run-session (dbus); the build's tavrelin, ui_screen_grab, ui_batch_snapshot.
set -eu

build=$(cd "${1:-build}" && pwd)
out=${2:-/tmp/tavrelin-screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

screen="-screen 0 1000x760x24"

# The real app: start it, let it draw, shoot the screen, close it.
xvfb-run -a -s "$screen" sh -c '
  "$1/src/app/tavrelin" &
  app=$!
  sleep 2
  "$1/tests/ui/ui_screen_grab" "$2/startup.png"
  status=$?
  kill "$app"
  wait "$app" 2>/dev/null || true
  exit $status
' sh "$build" "$out"

# A folder with two movies that convert, one large enough to be caught
# converting, and two that cannot: a text file named .mov and a movie whose
# video cannot stand in MP4 unchanged.
movies="$work/Holiday Clips"
mkdir -p "$movies"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440 \
  -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$movies/beach_morning.mov"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30 -t 8 -c:v libx264 -preset ultrafast \
  -qp 0 -pix_fmt yuv420p "$movies/a_long_sunset_timelapse_from_the_harbour_wall_at_the_end_of_the_day.mov"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 -t 1 -c:v png "$movies/screen_capture.mov"
printf 'not a movie\n' > "$movies/notes.MOV"

# The real app with a movie on its command line; a second launch on the same
# session bus hands the folder over and ends, and the one window lists both.
xvfb-run -a -s "$screen" dbus-run-session -- sh -c '
  cd "$2"
  "$1/src/app/tavrelin" beach_morning.mov &
  app=$!
  sleep 2
  "$1/src/app/tavrelin" ./
  status=$?
  sleep 1
  "$1/tests/ui/ui_screen_grab" "$3/command-line.png" || status=1
  kill "$app"
  wait "$app" 2>/dev/null || true
  exit $status
' sh "$build" "$movies" "$out"

xvfb-run -a -s "$screen" "$build/tests/ui/ui_batch_snapshot" "$movies" "$movies/beach_morning.mov" "$out"

# The real app in a German session: it follows the session's language.
xvfb-run -a -s "$screen" dbus-run-session -- env LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LANGUAGE=de sh -c '
  "$1/src/app/tavrelin" "$2" &
  app=$!
  sleep 2
  "$1/tests/ui/ui_screen_grab" "$3/german.png"
  status=$?
  kill "$app"
  wait "$app" 2>/dev/null || true
  exit $status
' sh "$build" "$movies" "$out"

# The real app on a small screen at scale factor 2, with the folder listed.
xvfb-run -a -s "-screen 0 1366x768x24" dbus-run-session -- env QT_SCALE_FACTOR=2 sh -c '
  "$1/src/app/tavrelin" "$2" &
  app=$!
  sleep 2
  "$1/tests/ui/ui_screen_grab" "$3/small-screen.png"
  status=$?
  kill "$app"
  wait "$app" 2>/dev/null || true
  exit $status
' sh "$build" "$movies" "$out"

ls -l "$out"
