#!/bin/sh
# Prints the shell's benchmark figures; not part of the test suite. Starts its own Xvfb and keeps
# HOME and the XDG folders in a temporary folder. Usage: run_bench.sh <tw_shell_bench binary>
set -u
binary=$1
work=$(mktemp -d /tmp/tw-shell-bench-XXXXXX)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
while [ ! -s "$work/display" ]; do sleep 0.1; done
mkdir -p "$work/home"
env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY \
  DISPLAY=":$(cat "$work/display")" HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
  XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" TMPDIR="$work" \
  WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_BACKEND=x11 \
  timeout 120 "$binary"
