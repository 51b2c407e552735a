#!/bin/sh
# Runs a desktop smoke test (the friend pop-outs, the chat window, the windows' edges) in the
# desktop scene, with the stand-in services signing in as the preview's self. A screen size and
# "none" for the window manager may follow (the default: 1920x1080x24 and openbox); without one
# the test sees TW_SMOKE_NO_WM set.
# Usage: run_window_smoke.sh <smoke binary> <stand-ins program> <screenshot folder> [<screen> [openbox|none]]
set -u
scene=window-smoke
scene_screen=${4:-1920x1080x24}
scene_window_manager=${5:-openbox}
. "$(dirname "$0")/desktop_scene.sh"
binary=$1
standins=$2
out=$3
mkdir -p "$out"
rm -f "$out"/*.png
scene_standins --sign-in-as=u-self
export TW_SMOKE_OUT="$out"
if [ "$scene_window_manager" = none ]; then
  export TW_SMOKE_NO_WM=1
fi
scene_session timeout 170 "$binary"
rc=$?
if [ $rc -ne 0 ]; then
  echo "window-smoke: stand-ins log:" >&2
  tail -20 "$work/standins.log" >&2
fi
exit $rc
