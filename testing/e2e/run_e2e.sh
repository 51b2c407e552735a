#!/bin/sh
# Runs the launcher's end-to-end checks in the desktop scene (testing/shell/desktop_scene.sh), with
# the stand-in services signing in as the preview's self and serving the demo builds under an index
# of the run's own, so a check can point a channel at another build.
# Usage: run_e2e.sh <driver binary> <stand-ins program> <demo builds> <screenshot folder> <mode>
#   mode "main": the main path; "kill": a first install killed with SIGKILL, then finished;
#   "bench": the benchmark's figures (testing/e2e/run_bench.sh); "repl": page bodies from the
#   FIFO $TW_E2E_REPL, for working on the checks.
set -u
scene=e2e
scene_screen=1600x1000x24
binary=$(realpath "$1")
standins=$(realpath "$2")
demo=$(realpath "$3")
out=$4
mode=$5
. "$(dirname "$0")/../shell/desktop_scene.sh"
mkdir -p "$out"
rm -f "$out"/*.png

mkdir -p "$work/builds"
for game in "$demo"/*/; do
  name=$(basename "$game")
  mkdir -p "$work/builds/$name"
  for build in "$game"*/; do ln -s "$build" "$work/builds/$name/$(basename "$build")"; done
done
cp "$demo/index.json" "$work/builds/index.json"
scene_standins --sign-in-as=u-self --builds="$work/builds"

# What the demo games write when started; where the checks find the scene.
export TW_FAKE_GAME_REPORT="$work/game-start.json" TW_E2E_BUILDS="$work/builds" TW_E2E_WORK="$work" \
  TW_E2E_OUT="$out"

launcher() { # <mode> <seconds>: the driver, killed outright past its time
  export TW_E2E_MODE="$1"
  scene_session timeout -s KILL "$2" "$binary"
}

rc=0
case "$mode" in
main) launcher main 400 || rc=$? ;;
repl) launcher repl 100000 || rc=$? ;;
kill)
  # The first start installs until part of the game is on disk, and is then killed outright.
  launcher kill-first 300 >"$work/first.log" 2>&1 &
  first=$!
  pids="$pids $first"
  if scene_wait 2400 grep -q 'e2e-kill: ready to be killed' "$work/first.log"; then
    program=$(sed -n 's/^e2e-kill: launcher pid \([0-9]*\)$/\1/p' "$work/first.log")
    [ -n "$program" ] && kill -KILL "$program"
    wait "$first" 2>/dev/null
    echo "e2e: killed the launcher (pid $program) during its first install"
  else
    rc=1
  fi
  cat "$work/first.log"
  [ $rc -eq 0 ] && { launcher kill-again 300 || rc=$?; }
  ;;
bench)
  # Signed in once, so each start goes straight to the signed-in window.
  launcher bench-sign-in 120 >/dev/null 2>&1 || rc=$?
  # TW_BENCH_STARTS starts (7 unless set; 0 to measure only the install).
  for _ in $(seq "${TW_BENCH_STARTS:-7}"); do
    TW_E2E_EXEC_MS=$(date +%s%3N)
    export TW_E2E_EXEC_MS
    launcher bench-start 120 2>/dev/null | grep '^bench:' || rc=1
  done
  # The scene turns WebKit's compositing off for the tests; the install is measured as the
  # program ships, which chooses for itself (without a GPU it paints without compositing too).
  export TW_E2E_MODE=bench-install
  scene_session timeout -s KILL 400 env -u WEBKIT_DISABLE_COMPOSITING_MODE "$binary" 2>/dev/null |
    grep '^bench:' || rc=1
  ;;
*) scene_fail "unknown mode $mode" ;;
esac
if [ $rc -ne 0 ]; then
  echo "e2e: stand-ins log:" >&2
  tail -20 "$work/standins.log" >&2
fi
exit $rc
