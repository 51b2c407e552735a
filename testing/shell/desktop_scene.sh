# The scene of the desktop tests, sourced by their run scripts (POSIX sh): a network namespace of
# its own (so the stand-ins take the loopback profile's fixed ports beside any other run), a
# private X server with a window manager, a home of its own, and a stand-in browser that follows
# the sign-in page's redirect. Set `scene` (the name in messages) and optionally `scene_screen`
# before sourcing it, with the script's own arguments still in place; `scene_window_manager=none`
# leaves the X server without a window manager.
#   scene_standins <args...>   starts the stand-in services ($standins) and waits for them
#   scene_session <command...> runs a command in a session bus with an unlocked keyring
# $work is the scene's folder; everything started through $pids ends with the script.
if [ "${TW_SCENE_IN_NAMESPACE:-}" != 1 ]; then
  export TW_SCENE_IN_NAMESPACE=1
  exec unshare --net "$0" "$@"
fi
ip link set lo up
work=$(mktemp -d "/tmp/tw-$scene-XXXXXX")
pids=

scene_cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  for p in $pids; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap scene_cleanup EXIT INT TERM

scene_fail() {
  echo "$scene: $*" >&2
  exit 1
}

scene_wait() { # <tries of 0.1 s> <command...>
  tries=$1
  shift
  while ! "$@" 2>/dev/null; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.1
  done
}

# Xvfb now and then fails to compile its keymap when several start at once (ctest -j): it exits
# at once, and a second try starts.
scene_x_up() { # <pid>
  test -s "$work/display" || ! kill -0 "$1" 2>/dev/null
}
for attempt in 1 2 3; do
  Xvfb -displayfd 3 -screen 0 "${scene_screen:-1920x1080x24}" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  scene_wait 100 scene_x_up "$xvfb_pid"
  if [ -s "$work/display" ]; then break; fi
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  [ "$attempt" -lt 3 ] || { cat "$work/xvfb.log" >&2; scene_fail "Xvfb did not start"; }
  sleep 0.5
done
pids="$pids $xvfb_pid"
export DISPLAY=":$(cat "$work/display")"
mkdir -p "$work/home" "$work/data/applications" "$work/config" "$work/cache"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"

# Window managers may refuse to raise a window without a user's action: the checks need a real one.
if [ "${scene_window_manager:-openbox}" = openbox ]; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids="$pids $!"
fi

# The system browser: it follows the sign-in page's redirect back to the launcher.
cat >"$work/browser" <<'SCRIPT'
#!/bin/sh
curl -s -L -o /dev/null --max-time 30 "$1" &
SCRIPT
chmod +x "$work/browser"
cat >"$work/data/applications/tw-test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test browser
Exec=$work/browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/http=tw-test-browser.desktop\nx-scheme-handler/https=tw-test-browser.desktop\n' >"$work/config/mimeapps.list"

scene_standins() {
  node "$standins" "$@" >"$work/standins.log" 2>&1 &
  pids="$pids $!"
  scene_wait 300 grep -q '"games"' "$work/standins.log" || { cat "$work/standins.log" >&2; scene_fail "the stand-ins did not start"; }
}

scene_session() {
  env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 \
    GSETTINGS_BACKEND=memory GDK_BACKEND=x11 \
    dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh "$@"
}
