#!/bin/sh
# Runs a desktop smoke test (the friend pop-outs, the chat window): in a network namespace of its
# own (so the stand-ins can take the loopback profile's fixed ports beside any other run), a
# private X server with a window manager, a session bus with an unlocked keyring, the stand-in
# services signing in as the preview's self, and a stand-in browser that follows the sign-in
# page's redirect.
# Usage: run_window_smoke.sh <smoke binary> <stand-ins program> <screenshot folder>
set -u
if [ "${TW_SMOKE_IN_NAMESPACE:-}" != 1 ]; then
  export TW_SMOKE_IN_NAMESPACE=1
  exec unshare --net "$0" "$@"
fi
binary=$1
standins=$2
out=$3
ip link set lo up
work=$(mktemp -d /tmp/tw-window-smoke-XXXXXX)
pids=

cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  for p in $pids; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids="$pids $!"
tries=0
while [ ! -s "$work/display" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ]; then echo "window-smoke: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; fi
  sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
mkdir -p "$work/home" "$work/data/applications" "$work/config" "$work/cache" "$out"
rm -f "$out"/*.png
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"

# Window managers may refuse to raise a window without a user's action: the checks need a real one.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids="$pids $!"

node "$standins" --sign-in-as=u-self >"$work/standins.log" 2>&1 &
pids="$pids $!"
tries=0
until grep -q '"games"' "$work/standins.log" 2>/dev/null; do
  tries=$((tries + 1))
  if [ $tries -gt 200 ]; then echo "window-smoke: the stand-ins did not start" >&2; cat "$work/standins.log" >&2; exit 1; fi
  sleep 0.1
done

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

env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 \
  GSETTINGS_BACKEND=memory GDK_BACKEND=x11 TW_SMOKE_OUT="$out" \
  dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; timeout 170 "$0"' "$binary"
rc=$?
if [ $rc -ne 0 ]; then
  echo "window-smoke: stand-ins log:" >&2
  tail -20 "$work/standins.log" >&2
fi
exit $rc
