#!/bin/sh
# Runs the launcher's self-test build on a private X server: a fresh Xvfb on a free display,
# HOME and the XDG folders in a temporary folder, no session bus. Usage: run_selftest.sh
# <selftest binary> <fixture page folder> <screenshot folder>
set -u
binary=$1
page=$2
out=$3
work=$(mktemp -d /tmp/tw-shell-selftest-XXXXXX)
xvfb_pid=

cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# -displayfd picks a free display and writes its number once the server accepts clients.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
tries=0
while [ ! -s "$work/display" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ]; then echo "selftest: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; fi
  sleep 0.1
done

# "No session bus" must mean a bus that cannot be reached: with the variable unset, GLib would
# start one on the test's X display (and D-Bus activation a keyring) behind the test's back.
mkdir -p "$work/home" "$work/data" "$work/config" "$work/cache" "$out"
rm -f "$out"/*.png
env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
  DISPLAY=":$(cat "$work/display")" HOME="$work/home" XDG_DATA_HOME="$work/data" \
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
  WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_BACKEND=x11 \
  TW_SELFTEST_PAGE_DIR="$page" TW_SELFTEST_OUT="$out" \
  timeout 60 "$binary"
rc=$?
exit $rc
