#!/bin/sh
# Prints the chat window's opening figures (chat_open_bench.cpp); not part of the test suite.
# Usage: testing/shell/run_chat_open_bench.sh [build folder, default build] [launcher runs, default 2]
# Each run starts the launcher in the desktop scene against the stand-in services with the long
# conversation, opens the chat window once after sign-in and five times more after closing it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-2}
binary=$build/testing/shell/tw_chat_open_bench
standins=$build/standins/standins.mjs
if [ ! -x "$binary" ] || [ ! -f "$standins" ]; then
  echo "run_chat_open_bench: no $binary or $standins; build them first:" \
    "cmake --build --preset dev --target tw_chat_open_bench tw_standins" >&2
  exit 2
fi
scene=chat-open-bench
. "$here/desktop_scene.sh"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
  "SHA-NI $(grep -q sha_ni /proc/cpuinfo && echo yes || echo no); load average$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /')"
scene_standins --sign-in-as=u-self --flags=longchat
# TW_CHAT_OPEN_SHOTS keeps the screenshot of each run's first opening.
export TW_SMOKE_OUT="${TW_CHAT_OPEN_SHOTS:-$work/shots}"
mkdir -p "$TW_SMOKE_OUT"
rc=0
run=1
while [ "$run" -le "$runs" ]; do
  echo "launcher run $run of $runs:"
  # A home of its own each run, so every run's first opening is the first after a sign-in.
  rm -rf "$work/home" "$work/cache" && mkdir -p "$work/home" "$work/cache"
  # The desktop scene turns compositing off for the tests; the benchmark leaves the choice to the
  # program, as it ships (TW_CHAT_OPEN_COMPOSITING=off measures the scene's way beside it).
  if [ "${TW_CHAT_OPEN_COMPOSITING:-on}" = off ]; then
    scene_session timeout 170 "$binary" >"$work/run.log" 2>&1
  else
    scene_session timeout 170 env -u WEBKIT_DISABLE_COMPOSITING_MODE "$binary" >"$work/run.log" 2>&1
  fi
  status=$?
  if [ -n "${TW_BENCH_LOG:-}" ]; then cp "$work/run.log" "$TW_BENCH_LOG.$run"; fi
  grep -v '^chat-open-bench: \(step\|PASS\|screenshot\|0 failed\)' "$work/run.log" | grep -v '^\(CONSOLE\|\*\*\)' | grep -E '^(chat window|  |chat-open-bench)' || true
  if [ $status -ne 0 ]; then
    echo "run_chat_open_bench: run $run failed ($status); the end of its log:" >&2
    tail -n 30 "$work/run.log" >&2
    rc=1
  fi
  run=$((run + 1))
done
exit $rc
