#!/bin/sh
# Runs a desktop smoke test (the friend pop-outs, the chat window) in the desktop scene, with the
# stand-in services signing in as the preview's self.
# Usage: run_window_smoke.sh <smoke binary> <stand-ins program> <screenshot folder>
set -u
scene=window-smoke
. "$(dirname "$0")/desktop_scene.sh"
binary=$1
standins=$2
out=$3
mkdir -p "$out"
rm -f "$out"/*.png
scene_standins --sign-in-as=u-self
export TW_SMOKE_OUT="$out"
scene_session timeout 170 "$binary"
rc=$?
if [ $rc -ne 0 ]; then
  echo "window-smoke: stand-ins log:" >&2
  tail -20 "$work/standins.log" >&2
fi
exit $rc
