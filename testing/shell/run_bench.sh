#!/bin/sh
# Prints the shell's benchmark figures; not part of the test suite. Usage:
#   testing/shell/run_bench.sh [build folder, default build]
# TW_BENCH_BUSY=<n> keeps n busy loops running on the machine throughout (half the cores: the
# start a player meets while something else works), and names them in the machine's line.
# Gives the programs what a desktop session gives them and nothing the product does not set for
# itself: a private X server, a session bus (with the accessibility bus it starts on demand) and an
# unlocked keyring, and a home of their own in a temporary folder. Only the benchmark's figures
# reach the standard output; what the programs and the bus's services write goes to a log, shown
# when the benchmark fails.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
bench=$build/testing/shell/tw_shell_bench
if [ ! -x "$bench" ]; then
  echo "run_bench: no $bench; build it first: cmake --build --preset dev --target tw_shell_bench" >&2
  exit 2
fi
work=$(mktemp -d /tmp/tw-shell-bench-XXXXXX)
xvfb_pid=
busy_pids=
cleanup() {
  for p in $busy_pids; do kill "$p" 2>/dev/null; done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
tries=0
while [ ! -s "$work/display" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ]; then echo "run_bench: Xvfb did not start" >&2; exit 1; fi
  sleep 0.1
done
mkdir -p "$work/keyring" && chmod 700 "$work/keyring"
busy=${TW_BENCH_BUSY:-0}
i=0
while [ "$i" -lt "$busy" ]; do
  sh -c 'while :; do :; done' &
  busy_pids="$busy_pids $!"
  i=$((i + 1))
done
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
  "SHA-NI $(grep -q sha_ni /proc/cpuinfo && echo yes || echo no); load average$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /');" \
  "busy loops: $busy"
env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u WEBKIT_DISABLE_COMPOSITING_MODE \
  DISPLAY=":$(cat "$work/display")" HOME="$work/keyring" XDG_DATA_HOME="$work/keyring/data" \
  XDG_RUNTIME_DIR="$work/keyring" \
  TW_BENCH_WORK="$work" \
  timeout 900 dbus-run-session -- sh -c \
  'echo -n bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null 4>&- &&
   exec "$0" >&4 4>&-' "$bench" \
  4>&1 >"$work/programs.log" 2>&1
rc=$?
if [ $rc -ne 0 ]; then
  echo "run_bench: the benchmark failed ($rc); what the programs wrote:" >&2
  tail -n 40 "$work/programs.log" >&2
fi
exit $rc
